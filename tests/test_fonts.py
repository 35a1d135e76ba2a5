"""Built-in faces, the sans-serif preference, the body faces and the math font set."""
import io

import pytest
from fontTools.ttLib import TTFont

import _tessivor_core as tc
from child_process import run_fresh
from text_fixtures import FONTS, font_host

DEFAULT = ["Arial", "Helvetica", "Liberation Sans"]


@pytest.fixture(autouse=True)
def restore_settings():
    yield
    tc.set_sans_serif([])
    tc.set_mathtext_fontset("sans")


# ---------------------------------------------------------------- the symbol subset

SUBSET_RANGES = [
    (0x00AC, 0x00AC), (0x00B0, 0x00B1), (0x00B7, 0x00B7), (0x00D7, 0x00D7), (0x00F7, 0x00F7),
    (0x2000, 0x2064), (0x206A, 0x206F), (0x2100, 0x2109), (0x210B, 0x2149), (0x214B, 0x214B),
    (0x214E, 0x214E), (0x2190, 0x2311), (0x2318, 0x2319), (0x231C, 0x2321), (0x2324, 0x2328),
    (0x232B, 0x232C), (0x2373, 0x2375), (0x237A, 0x237A), (0x237D, 0x237D), (0x2387, 0x2387),
    (0x2394, 0x2394), (0x239B, 0x23AE), (0x23CE, 0x23CF), (0x23E3, 0x23E3), (0x23E5, 0x23E5),
    (0x23E8, 0x23E8), (0x25A0, 0x25FF), (0x2660, 0x266F), (0x27C5, 0x27C6), (0x27E0, 0x27E0),
    (0x27E6, 0x27EB), (0x27F0, 0x27FF), (0x2906, 0x2907), (0x290A, 0x290B), (0x2940, 0x2941),
    (0x2A00, 0x2A02), (0x2A0C, 0x2A1C), (0x2A2F, 0x2A2F), (0x2A6A, 0x2A6B), (0x2A7D, 0x2AA0),
    (0x2AAE, 0x2ABA), (0x2AF9, 0x2AFA),
]


def test_symbol_subset_maps_exactly_the_listed_code_points():
    font = TTFont(FONTS / "DejaVuSans-Symbols.ttf")
    expected = {c for lo, hi in SUBSET_RANGES for c in range(lo, hi + 1)}
    assert len(expected) == 838
    cmaps = font["cmap"].tables
    assert [(t.platformID, t.platEncID, t.format) for t in cmaps] == [(0, 3, 4), (3, 1, 4)]
    for table in cmaps:
        assert set(table.cmap) == expected
    assert len(font.getGlyphOrder()) == 863
    assert sorted(font.reader.keys()) == sorted(
        ["GDEF", "GPOS", "GSUB", "OS/2", "cmap", "cvt ", "fpgm", "gasp", "glyf", "head", "hhea", "hmtx",
         "loca", "maxp", "name", "post", "prep"])
    name = font["name"]
    assert (name.getDebugName(1), name.getDebugName(2), name.getDebugName(6), name.getDebugName(5)) == \
        ("DejaVu Sans", "Book", "DejaVuSans", "Version 2.37")
    assert (font["hhea"].ascent, font["hhea"].descent, font["post"].underlinePosition) == (1901, -483, -40)


@pytest.mark.parametrize("file, family, style, ps, version, upem", [
    ("FiraMath-Regular.otf", "Fira Math", "Regular", "FiraMath-Regular", "Version 0.3.4", 1000),
    ("STIXTwoMath-Regular.otf", "STIX Two Math", "Regular", "STIXTwoMath-Regular", "Version 2.12 b168", 1000),
    ("LiberationSans-Regular.ttf", "Liberation Sans", "Regular", "LiberationSans", "Version 2.1.5", 2048),
    ("LiberationSans-Bold.ttf", "Liberation Sans", "Bold", "LiberationSans-Bold", "Version 2.1.5", 2048),
    ("LiberationSans-Italic.ttf", "Liberation Sans", "Italic", "LiberationSans-Italic", "Version 2.1.5", 2048),
    ("LiberationSans-BoldItalic.ttf", "Liberation Sans", "Bold Italic", "LiberationSans-BoldItalic",
     "Version 2.1.5", 2048),
])
def test_builtin_files_are_the_named_faces(file, family, style, ps, version, upem):
    font = TTFont(FONTS / file)
    name = font["name"]
    assert (name.getDebugName(1), name.getDebugName(2), name.getDebugName(6)) == (family, style, ps)
    assert name.getDebugName(5).startswith(version)
    assert font["head"].unitsPerEm == upem
    assert ("MATH" in font) == file.startswith(("Fira", "STIX"))


# ---------------------------------------------------------------- body faces, in a controlled host

def bare_host(tmp_path):
    """Only the built-in faces exist."""
    return font_host(tmp_path)


def test_default_list_on_a_host_without_its_families(tmp_path):
    builtin = str(FONTS / "LiberationSans-Regular.ttf")
    result, _, _ = run_fresh(
        "result = [tc.get_sans_serif(), tc.resolved_font_name(), tc.resolved_font_variants(),"
        f" len(tc.body_font_bytes()), tc.body_font_bytes() == open({builtin!r}, 'rb').read()]",
        env=bare_host(tmp_path))
    names, family, variants, size, same = result
    assert names == DEFAULT
    assert family == "Liberation Sans"
    assert variants == [["body", "LiberationSans"], ["body-bold", "LiberationSans-Bold"],
                        ["body-italic", "LiberationSans-Italic"], ["body-bolditalic", "LiberationSans-BoldItalic"]]
    assert same and size == (FONTS / "LiberationSans-Regular.ttf").stat().st_size


def test_unknown_family_takes_the_last_resort_faces(tmp_path):
    result, _, _ = run_fresh(
        "tc.set_sans_serif(['No Such Family'])\n"
        "result = [tc.resolved_font_name(), tc.resolved_font_variants()]", env=bare_host(tmp_path))
    assert result == ["Liberation Sans",
                      [["body", "LiberationSans-Regular"], ["body-bold", "LiberationSans-Bold"],
                       ["body-italic", "LiberationSans-Italic"], ["body-bolditalic", "LiberationSans-BoldItalic"]]]


def test_empty_list_restores_the_default():
    tc.set_sans_serif(["Foo", "Bar"])
    assert tc.get_sans_serif() == ["Foo", "Bar"]
    tc.set_sans_serif([])
    assert tc.get_sans_serif() == DEFAULT


def test_list_is_stored_unchanged():
    families = ["Arial", "Arial", "  spaced  ", "Ünïcode"]
    tc.set_sans_serif(tuple(families))
    assert tc.get_sans_serif() == families
    got = tc.get_sans_serif()
    got.append("x")
    assert tc.get_sans_serif() == families  # a new list each time


@pytest.mark.parametrize("arg, message", [
    ("Arial", "argument 'families': Can't extract `str` to `Vec`"),
    (["Arial", 3], "argument 'families': 'int' object is not an instance of 'str'"),
    (None, "argument 'families': 'None' is not an instance of 'Sequence'"),
])
def test_set_sans_serif_refuses_non_text_and_changes_nothing(arg, message):
    tc.set_sans_serif(["Kept"])
    with pytest.raises(TypeError) as err:
        tc.set_sans_serif(arg)
    assert str(err.value) == message
    assert tc.get_sans_serif() == ["Kept"]


def test_functions_without_parameters_refuse_arguments():
    for fn in (tc.get_sans_serif, tc.get_mathtext_fontset, tc.resolved_font_name, tc.resolved_font_variants,
               tc.body_font_bytes):
        with pytest.raises(TypeError):
            fn(1)


def test_resolved_face_is_an_installed_family_or_liberation():
    tc.set_sans_serif([])
    assert tc.resolved_font_name() in DEFAULT
    data = tc.body_font_bytes()
    assert TTFont(io.BytesIO(data))["name"].getDebugName(1) == tc.resolved_font_name()


# ---------------------------------------------------------------- math font set

def test_math_fontset_round_trip():
    assert tc.get_mathtext_fontset() == "sans"
    tc.set_mathtext_fontset("stix")
    assert tc.get_mathtext_fontset() == "stix"
    tc.set_mathtext_fontset(name="sans")
    assert tc.get_mathtext_fontset() == "sans"


@pytest.mark.parametrize("name, shown", [
    ("cm", '"cm"'),
    ("STIX", '"STIX"'),
    ("", '""'),
    ('a"b\\c', '"a\\"b\\\\c"'),
    ("tab\there\nnul\0", '"tab\\there\\nnul\\0"'),
    ("\x07\u200b\u2028\ue000\u0378", '"\\u{7}\\u{200b}\\u{2028}\\u{e000}\\u{378}"'),
    ("space ∑ é", '"space ∑ é"'),
])
def test_unknown_math_fontset_names_the_input(name, shown):
    tc.set_mathtext_fontset("stix")
    with pytest.raises(ValueError) as err:
        tc.set_mathtext_fontset(name)
    assert str(err.value) == f"unknown mathtext fontset {shown}; expected 'sans' or 'stix'"
    assert tc.get_mathtext_fontset() == "stix"


def test_math_fontset_refuses_non_text():
    with pytest.raises(TypeError, match="^argument 'name': 'int' object is not an instance of 'str'$"):
        tc.set_mathtext_fontset(1)
