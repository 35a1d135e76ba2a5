"""The built-in colormap and palette registry."""
import pytest

import _tessivor_core as tc

# Entries 0, 1, 127, 128 and 255 of tables whose rounding and sampling tell
# one byte rule from another.
TELLING_ROWS = {
    "viridis": [(68, 1, 84), (68, 2, 86), (33, 144, 141), (33, 145, 140), (253, 231, 37)],
    "gray": [(0, 0, 0), (1, 1, 1), (127, 127, 127), (128, 128, 128), (255, 255, 255)],
    "Greys": [(255, 255, 255), (255, 255, 255), (151, 151, 151), (149, 149, 149), (0, 0, 0)],
    "jet": [(0, 0, 128), (0, 0, 132), (122, 255, 125), (125, 255, 122), (128, 0, 0)],
    "twilight": [(226, 217, 226), (225, 217, 226), (48, 20, 55), (48, 20, 55), (226, 217, 226)],
}

PALETTES = {
    "Accent": (8, (127, 201, 127), (102, 102, 102)),
    "Dark2": (8, (27, 158, 119), (102, 102, 102)),
    "Paired": (12, (166, 206, 227), (177, 89, 40)),
    "Pastel1": (9, (251, 180, 174), (242, 242, 242)),
    "Pastel2": (8, (179, 226, 205), (204, 204, 204)),
    "Set1": (9, (228, 26, 28), (153, 153, 153)),
    "Set2": (8, (102, 194, 165), (179, 179, 179)),
    "Set3": (12, (141, 211, 199), (255, 237, 111)),
    "cet_glasbey": (256, (214, 0, 0), (47, 61, 168)),
    "cet_glasbey_cool": (256, (12, 105, 255), (63, 135, 149)),
    "cet_glasbey_dark": (256, (214, 0, 0), (219, 175, 200)),
    "cet_glasbey_hv": (256, (47, 161, 218), (168, 137, 54)),
    "cet_glasbey_light": (256, (214, 0, 0), (221, 211, 165)),
    "cet_glasbey_warm": (256, (214, 0, 0), (205, 89, 107)),
    "okabe_ito": (8, (0, 0, 0), (204, 121, 167)),
    "sns_bright": (10, (2, 62, 255), (0, 215, 255)),
    "sns_colorblind": (10, (1, 115, 178), (86, 180, 233)),
    "sns_dark": (10, (0, 28, 127), (0, 99, 116)),
    "sns_deep": (10, (76, 114, 176), (100, 181, 205)),
    "sns_muted": (10, (72, 120, 208), (130, 198, 226)),
    "sns_pastel": (10, (161, 201, 244), (185, 242, 240)),
    "tab10": (10, (31, 119, 180), (23, 190, 207)),
    "tab20": (20, (31, 119, 180), (158, 218, 229)),
    "tab20b": (20, (57, 59, 121), (222, 158, 214)),
    "tab20c": (20, (49, 130, 189), (217, 217, 217)),
}

CATEGORIES = {
    "perceptually_uniform": "cividis inferno magma plasma viridis",
    "sequential": """Blues BuGn BuPu GnBu Grays Greens Greys OrRd Oranges PuBu PuBuGn PuRd
        Purples RdPu Reds Wistia YlGn YlGnBu YlOrBr YlOrRd afmhot autumn binary bone cet_bgy
        cet_bgyw cet_blues cet_bmw cet_bmy cet_dimgray cet_fire cet_gouldian cet_gray cet_kb
        cet_kbc cet_kbgyw cet_kg cet_kgy cet_kr cmo_algae cmo_amp cmo_deep cmo_dense cmo_gray
        cmo_haline cmo_ice cmo_matter cmo_oxy cmo_rain cmo_solar cmo_speed cmo_tempo
        cmo_thermal cmo_turbid cool copper gist_gray gist_grey gist_heat gist_yarg gist_yerg
        gray grays grey hot pink spring summer winter""",
    "diverging": """BrBG PRGn PiYG PuOr RdBu RdGy RdYlBu RdYlGn Spectral berlin bwr cet_bjy
        cet_bkr cet_bky cet_bwy cet_coolwarm cet_cwr cet_gwv cmo_balance cmo_curl cmo_delta
        cmo_diff cmo_tarn coolwarm managua seismic vanimo""",
    "cyclic": "cet_colorwheel cet_isolum cmo_phase hsv twilight twilight_shifted",
    "miscellaneous": """CMRmap brg cet_rainbow cet_rainbow4 cmo_topo cubehelix flag gist_earth
        gist_ncar gist_rainbow gist_stern gnuplot gnuplot2 jet nipy_spectral ocean prism
        rainbow terrain turbo""",
}

ALIAS_GROUPS = [("Grays", "Greys", "grays"), ("gist_gray", "gist_grey"), ("gist_yarg", "gist_yerg"),
                ("gray", "grey")]


def byte_key(name):
    return name.encode()


@pytest.mark.parametrize("name", sorted(TELLING_ROWS))
def test_telling_rows(name):
    table = tc.colormap_table(name)
    assert len(table) == 256
    assert [table[i] for i in (0, 1, 127, 128, 255)] == TELLING_ROWS[name]


def test_every_table_is_256_int_triples():
    for name in tc.list_colormaps():
        table = tc.colormap_table(name)
        assert isinstance(table, list) and len(table) == 256, name
        assert all(type(c) is tuple and len(c) == 3 for c in table), name
        assert all(type(v) is int and 0 <= v <= 255 for c in table for v in c), name


def test_tables_are_distinct_except_aliases():
    # Only alias groups may be equal (plus binary, which has the same published
    # data as gist_yarg, and gist_gray, the same as gray), so a table stored
    # twice or a name pointing at the wrong table shows up here.
    by_table = {}
    for name in tc.list_colormaps():
        by_table.setdefault(tuple(tc.colormap_table(name)), []).append(name)
    assert sorted(tuple(names) for names in by_table.values() if len(names) > 1) == [
        ("Grays", "Greys", "grays"), ("binary", "gist_yarg", "gist_yerg"),
        ("gist_gray", "gist_grey", "gray", "grey")]
    assert len(by_table) == 127 - 7


@pytest.mark.parametrize("group", ALIAS_GROUPS)
def test_aliases_share_a_table(group):
    tables = [tc.colormap_table(name) for name in group]
    assert all(t == tables[0] for t in tables)


def test_reversed_names():
    assert tc.colormap_table("viridis_r")[0] == (253, 231, 37)
    assert tc.colormap_table("viridis_r")[255] == (68, 1, 84)
    greys = tc.colormap_table("Greys")
    greys_r = tc.colormap_table("Greys_r")
    assert greys_r == greys[::-1]
    assert greys_r[0] == (0, 0, 0) and greys_r[128] == (151, 151, 151)
    # An alias reverses like its own table.
    assert tc.colormap_table("grays_r") == greys_r


@pytest.mark.parametrize("name", ["Viridis", "viridis_r_r", "_r", "", " viridis", "viridis ", "viridis\0",
                                  "tab10", "no_such_map"])
def test_unregistered_names_give_none(name):
    assert tc.colormap_table(name) is None


def test_list_colormaps_in_byte_order():
    names = tc.list_colormaps()
    assert len(names) == 127 and len(set(names)) == 127
    assert names[:3] == ["Blues", "BrBG", "BuGn"]
    assert names[-3:] == ["vanimo", "viridis", "winter"]
    assert names == sorted(names, key=byte_key)
    assert not any(n.endswith("_r") for n in names)
    assert tc.list_colormaps(None) == names
    assert tc.list_colormaps(category=None) == names
    # A new list every call.
    names.clear()
    assert len(tc.list_colormaps()) == 127


@pytest.mark.parametrize("category", sorted(CATEGORIES))
def test_categories(category):
    assert tc.list_colormaps(category) == sorted(CATEGORIES[category].split(), key=byte_key)


def test_categories_cover_the_registry():
    together = sorted((n for c in CATEGORIES for n in tc.list_colormaps(c)), key=byte_key)
    assert together == tc.list_colormaps()


@pytest.mark.parametrize("category", ["Sequential", "", " cyclic", "perceptually uniform", "qualitative"])
def test_unknown_category_gives_empty_list(category):
    assert tc.list_colormaps(category) == []


def test_list_palettes():
    names = tc.list_palettes()
    assert names == sorted(PALETTES, key=byte_key)
    with pytest.raises(TypeError):
        tc.list_palettes(None)


@pytest.mark.parametrize("name", sorted(PALETTES))
def test_palette_count_and_ends(name):
    count, first, last = PALETTES[name]
    colors = tc.categorical_palette(name)
    assert (len(colors), colors[0], colors[-1]) == (count, first, last)
    assert all(type(c) is tuple and len(c) == 3 and all(type(v) is int for v in c) for c in colors)


def test_palette_inner_colours():
    assert tc.categorical_palette("tab10")[1:4] == [(255, 127, 14), (44, 160, 44), (214, 39, 40)]
    assert tc.categorical_palette("okabe_ito")[1:4] == [(230, 159, 0), (86, 180, 233), (0, 158, 115)]


@pytest.mark.parametrize("name", ["tab10_r", "Tab10", "viridis", "", "glasbey"])
def test_unregistered_palettes_give_none(name):
    assert tc.categorical_palette(name) is None


@pytest.mark.parametrize("call, param", [
    (lambda: tc.colormap_table(b"viridis"), "name"),
    (lambda: tc.colormap_table(None), "name"),
    (lambda: tc.categorical_palette(10), "name"),
    (lambda: tc.list_colormaps(1), "category"),
])
def test_non_text_names_are_type_errors(call, param):
    with pytest.raises(TypeError, match=rf"^argument '{param}': "):
        call()


def test_keyword_and_matching_errors():
    assert tc.colormap_table(name="gray")[128] == (128, 128, 128)
    assert len(tc.categorical_palette(name="Set1")) == 9
    with pytest.raises(TypeError, match=r"^colormap_table\(\) missing 1 required positional argument: 'name'$"):
        tc.colormap_table()
    with pytest.raises(TypeError, match=r"^list_colormaps\(\) takes from 0 to 1 positional arguments but 2 were given$"):
        tc.list_colormaps("cyclic", "x")


@pytest.mark.parametrize("name, want", [("gray", 0.290), ("viridis", 0.246), ("jet", 0.465)])
def test_perceptual_uniformity_of_registered_tables(name, want):
    # These values pin the byte rule: jet gives 0.470 with halves rounded
    # away from zero instead of to even.
    assert tc.perceptual_uniformity(tc.colormap_table(name)) == pytest.approx(want, abs=5e-4)


@pytest.mark.parametrize("kind, viridis", [("protanopia", 0.390), ("deuteranopia", 0.585), ("tritanopia", 0.545)])
def test_cvd_safety_of_registered_tables(kind, viridis):
    assert tc.cvd_safety_ratio(tc.colormap_table("viridis"), kind) == pytest.approx(viridis, abs=5e-4)
    assert tc.cvd_safety_ratio(tc.colormap_table("gray"), kind) == 1.0
