"""The Scene text methods: measuring, metrics, coverage and text nodes."""
import io
import shutil
import struct
import subprocess
import sys
import zlib

import numpy as np
import pytest

import _tessivor_core as tc
from child_process import run_fresh
from text_fixtures import FONTS, fonts_conf, write_font

f32 = np.float32


pytestmark = pytest.mark.usefixtures("builtin_body_face")


@pytest.fixture
def scene():
    return tc.Scene(200, 100)


# ---------------------------------------------------------------- metrics of the built-in faces

@pytest.mark.parametrize("font, size, vmetrics, decorations", [
    ("math", 1000, (800, 200, 0), (75, 50, -258, 49)),
    ("body", 2048, (1854, 434, 67), (67, 150, -530, 102)),
    ("body-bold", 2048, (1854, 434, 67), (2, 215, -530, 102)),
    ("body-italic", 2048, (1854, 434, 67), (67, 150, -530, 102)),
    ("math-bold", 2048, (1854, 434, 67), (2, 215, -530, 102)),  # not a math face
    ("body", 0, (0, 0, 0), (0, 0, 0, 0)),
])
def test_builtin_face_metrics(scene, font, size, vmetrics, decorations):
    assert scene.font_vmetrics(size, font) == vmetrics
    assert scene.text_decorations(size=size, font=font) == decorations


def test_stix_math_metrics(scene):
    tc.set_mathtext_fontset("stix")
    assert scene.font_vmetrics(1000, "math") == (762, 238, 250)
    assert scene.text_decorations(1000, "math") == (78, 51, -283, 51)


def test_metrics_are_float32_products(scene):
    size = 10.3
    s = f32(size) / f32(2048)
    expected = tuple(float(v * s) for v in (f32(1854), f32(434), f32(67)))
    assert scene.font_vmetrics(size) == expected
    assert scene.text_decorations(size)[3] == float(f32(102) * s)


FALLBACK_FIXTURES = {
    # family: make_font arguments
    "No Post": dict(post=False),
    "No Os2": dict(os2=False, hhea=(800, -200, 30)),
    "No Os2 Zero Hhea": dict(os2=False, hhea=(0, 0, 30)),
    "Typo V3": dict(os2_version=3, use_typo=True),
    "Typo V4": dict(os2_version=4, use_typo=True),
    "Zero Hhea": dict(hhea=(0, -200, 30)),
    "Zero Hhea No Typo": dict(hhea=(0, 0, 30), typo=(0, 0, 100)),
    "Upem 2000": dict(upem=2000, post=False, os2=False),
}


def test_metric_fallbacks(tmp_path):
    for i, (family, kw) in enumerate(FALLBACK_FIXTURES.items()):
        write_font(tmp_path / "fonts" / f"f{i}.ttf", family=family, **kw)
    env = {"FONTCONFIG_FILE": str(fonts_conf(tmp_path / "fonts.conf", dirs=[tmp_path / "fonts"]))}
    result, _, _ = run_fresh(
        f"s = tc.Scene(1, 1)\nresult = {{}}\nfor fam in {list(FALLBACK_FIXTURES)!r}:\n"
        "    tc.set_sans_serif([fam]); assert tc.resolved_font_name() == fam\n"
        "    result[fam] = list(s.font_vmetrics(1000.0)) + list(s.text_decorations(1000.0))", env=env)
    assert result == {
        # fixture defaults: hhea (800, -200, 0), typo (700, -300, 100), win (900, 250),
        # underline (-100, 50), strikeout (300, 40)
        "No Post": [800, 200, 0, 100, 50, -300, 40],
        "No Os2": [800, 200, 30, 100, 50, -250, 50],
        "No Os2 Zero Hhea": [0, 0, 0, 100, 50, -250, 50],
        "Typo V3": [800, 200, 0, 100, 50, -300, 40],
        "Typo V4": [700, 300, 100, 100, 50, -300, 40],
        "Zero Hhea": [700, 200, 100, 100, 50, -300, 40],
        "Zero Hhea No Typo": [900, 250, 0, 100, 50, -300, 40],
        "Upem 2000": [800 / 2, 200 / 2, 0, 100, 50, -250, 50],
    }


# ---------------------------------------------------------------- measuring

def hb_shape_advances(font_file, text):
    out = subprocess.run(["hb-shape", "--direction=ltr", "--output-format=json", "--no-glyph-names",
                          str(font_file), text], capture_output=True, text=True, check=True).stdout
    import json
    return [g["ax"] for g in json.loads(out)]


@pytest.mark.skipif(shutil.which("hb-shape") is None, reason="hb-shape is not installed")
@pytest.mark.parametrize("font, file, text, size", [
    ("body", "LiberationSans-Regular.ttf", "AVA To, Wave 1.5", 11.0),
    ("body-bold", "LiberationSans-Bold.ttf", "Bold label", 9.5),
    ("math", "FiraMath-Regular.otf", "office x+y", 14.0),
])
def test_measure_text_sums_the_shaped_advances(scene, font, file, text, size):
    upem = 1000 if file.startswith("Fira") else 2048
    total = f32(-0.0)
    for ax in hb_shape_advances(FONTS / file, text):
        total = f32(total + f32(ax) * (f32(size) / f32(upem)))
    assert scene.measure_text(text, size, font) == float(total)


def test_measure_empty_text_is_negative_zero(scene):
    width = scene.measure_text("", 12)
    assert width == 0 and str(width) == "-0.0"


def test_measure_counts_the_missing_glyph_of_the_selected_face(scene):
    notdef = scene.measure_text("\ue000", 20)
    assert notdef > 0
    # U+2A00 is only in fallback faces: measure_text still uses the body face's .notdef box.
    assert scene.measure_text("a\u2a00", 20) == float(f32(scene.measure_text("a", 20)) + f32(notdef))


# ---------------------------------------------------------------- missing glyphs

@pytest.mark.parametrize("text, missing", [
    ("Latin letters and spaces", []),
    ("\ue000x\ue000 \ue000\ue000", ["\ue000"]),
    ("sum \u2211 \u2a00 of \ue001\ue000", ["\ue001", "\ue000"]),  # fallback faces have U+2211 and U+2A00
    ("\t\n\r \u00a0\u3000\x00\x85\u2028", []),  # whitespace and controls are never reported
    ("", []),
])
def test_missing_glyphs(scene, text, missing):
    assert scene.missing_glyphs(text) == missing
    assert scene.missing_glyphs(text, font="math") == missing


def test_coverage_reads_only_unicode_character_maps(tmp_path):
    hebrew = "\u05d0\u05d1"  # not in Fira Math, the only fallback face on this host
    fixtures = {"Uni": ((0, 3),), "Win": ((3, 1),), "Win Ucs4": ((3, 10),), "Uni Full": ((0, 4),),
                "Symbol": ((3, 0),), "Mac": ((1, 0),), "Mac Then Win": ((1, 0), (3, 1))}
    for i, (family, cmaps) in enumerate(fixtures.items()):
        write_font(tmp_path / "fonts" / f"c{i}.ttf", family=family, chars="ab " + hebrew + "\U0001f600",
                   cmaps=cmaps)
    env = {"FONTCONFIG_FILE": str(fonts_conf(tmp_path / "fonts.conf", dirs=[tmp_path / "fonts"]))}
    result, _, _ = run_fresh(
        f"s = tc.Scene(1, 1)\nresult = {{}}\nfor fam in {list(fixtures)!r}:\n"
        "    tc.set_sans_serif([fam]); assert tc.resolved_font_name() == fam\n"
        f"    result[fam] = s.missing_glyphs({hebrew + ' ' + hebrew + chr(0x1F600)!r})", env=env)
    everything = list(hebrew) + ["\U0001f600"]
    assert result == {"Uni": ["\U0001f600"], "Win": ["\U0001f600"], "Win Ucs4": [], "Uni Full": [],
                      "Symbol": everything, "Mac": everything, "Mac Then Win": ["\U0001f600"]}


def test_a_face_that_no_longer_parses(tmp_path):
    font = write_font(tmp_path / "fonts" / "changing.ttf", family="Changing Sans")
    env = {"FONTCONFIG_FILE": str(fonts_conf(tmp_path / "fonts.conf", dirs=[tmp_path / "fonts"]))}
    result, _, err = run_fresh(
        "s = tc.Scene(1, 1)\ntc.get_sans_serif(); s.missing_glyphs('a')\n"  # database and chain built
        f"open({str(font)!r}, 'wb').write(b'garbage' * 100)\n"
        "tc.set_sans_serif(['Changing Sans'])\n"
        "result = {'name': tc.resolved_font_name(), 'missing': s.missing_glyphs('a \u05d0b\u05d0')}\n"
        "for call in (lambda: s.measure_text('a', 10), lambda: s.font_vmetrics(10),\n"
        "             lambda: s.add_text(0, 0, '\u05d0', 10)):\n"
        "    try:\n        call()\n    except Exception as e:\n        result['caught'] = repr(e)\n"
        "    except BaseException as e:\n        result.setdefault('internal', []).append(str(e))\n"
        "result['after'] = s.font_vmetrics(10, 'math')\n"
        "s.add_text(0, 0, 'a', 10)\n", env=env)  # 'a' alone is set in the fallback math face: no error
    assert result == {"name": "Changing Sans", "missing": ["\u05d0"],
                      "internal": ["invalid font data"] * 3, "after": [8.0, 2.0, 0.0]}
    assert "invalid font data" in err


# ---------------------------------------------------------------- selectors and the fallback chain

def test_selectors_pick_body_styles(tmp_path):
    for i, (style, bold, italic) in enumerate((("Regular", 0, 0), ("Italic", 0, 1), ("Bold", 1, 0),
                                               ("Bold Italic", 1, 1))):
        write_font(tmp_path / "fonts" / f"s{i}.ttf", family="Sel", style=style, weight=700 if bold else 400,
                   italic=bool(italic), hhea=(800 + 10 * i, -200, 0))
    env = {"FONTCONFIG_FILE": str(fonts_conf(tmp_path / "fonts.conf", dirs=[tmp_path / "fonts"]))}
    selectors = ["body", "oblique", "italic", "BOLD", "Bold", "", "serif", "math-bold", "body-bolditalic",
                 "obliquebold", "math"]
    result, _, _ = run_fresh(
        f"tc.set_sans_serif(['Sel'])\ns = tc.Scene(1, 1)\nresult = [s.font_vmetrics(1000, f)[0] for f in {selectors!r}]",
        env=env)
    assert result == [800, 810, 810, 800, 800, 800, 800, 820, 830, 830, 800]


@pytest.mark.parametrize("stix_first, expected", [(False, [["\ue000"], ["\ue000"]]), (True, [[], []])])
def test_fallback_chain_starts_with_the_math_face_of_its_first_use(tmp_path, stix_first, expected):
    (tmp_path / "none").mkdir()
    env = {"FONTCONFIG_FILE": str(fonts_conf(tmp_path / "fonts.conf", dirs=[tmp_path / "none"]))}
    # STIX Two Math maps U+E000; Fira Math does not.
    first, second = ("stix", "sans") if stix_first else ("sans", "stix")
    result, _, _ = run_fresh(
        f"s = tc.Scene(1, 1)\ntc.set_mathtext_fontset({first!r})\nr1 = s.missing_glyphs('\\ue000')\n"
        f"tc.set_mathtext_fontset({second!r})\nresult = [r1, s.missing_glyphs('\\ue000')]", env=env)
    assert result == expected


# ---------------------------------------------------------------- arguments and borrows

@pytest.mark.parametrize("call, error, message", [
    (lambda s: s.add_text(0, 0, "a", 10, [0, 0, 0, 255]), TypeError,
     "argument 'color': 'list' object is not an instance of 'tuple'"),
    (lambda s: s.add_text(0, 0, "a", 10, (0, 0, 0)), ValueError,
     "expected tuple of length 4, but got tuple of length 3"),
    (lambda s: s.add_text(0, 0, "a", 10, font=None), TypeError,
     "argument 'font': 'None' is not an instance of 'str'"),
    (lambda s: s.add_text(0, 0, "a", 10, color=None), TypeError,
     "argument 'color': 'None' is not an instance of 'tuple'"),
    (lambda s: s.add_text(0, 0, b"a", 10), TypeError, "argument 'text': 'bytes' object is not an instance of 'str'"),
    (lambda s: s.measure_text("a"), TypeError, "Scene.measure_text() missing 1 required positional argument: 'size'"),
    (lambda s: s.missing_glyphs("a", "body", 1), TypeError,
     "Scene.missing_glyphs() takes from 1 to 2 positional arguments but 3 were given"),
    (lambda s: s.font_vmetrics(size="big"), TypeError, "argument 'size': must be real number, not str"),
])
def test_argument_errors(scene, call, error, message):
    with pytest.raises(error) as err:
        call(scene)
    assert str(err.value) == message


def test_add_text_accepts_every_argument_by_name(scene):
    assert scene.add_text(x=1.5, y=20, text="Label", size=12, color=(10, 20, 30, 255), font="body-bold") is None
    assert scene.add_text(1.5, 20, "", 12) is None
    scene.begin_group(1, 0, 0, 1, 0, 0)
    assert scene.add_text(0, 0, "in a group \u2211 \U0001f600", 8) is None
    scene.end_group()


# ---------------------------------------------------------------- rendered text

def png_alpha_rows(png):
    """Rows (top first) that hold any non-white pixel, decoded with Pillow."""
    from PIL import Image
    img = np.asarray(Image.open(io.BytesIO(png)).convert("L"))
    return np.nonzero((img < 128).any(axis=1))[0]


def test_text_ink_lies_where_the_metrics_say(scene):
    s = tc.Scene(100, 100)
    s.add_text(10, 70, "H", 50)
    rows = png_alpha_rows(s.to_png(dpi=72))
    ascent, descent, _ = s.font_vmetrics(50)
    assert len(rows) > 0
    assert rows.min() >= 70 - ascent and rows.max() < 70
    # Cap height of Liberation Sans is 1409/2048 of the size.
    assert abs((70 - rows.min()) - 50 * 1409 / 2048) <= 1.5


def test_fallback_faces_are_tried_in_the_listed_family_order(tmp_path):
    families = ["DejaVu Sans", "Noto Sans Symbols 2", "Noto Sans Symbols", "Noto Sans Math", "Segoe UI Symbol",
                "Symbola", "FreeSerif", "Noto Sans CJK JP", "Noto Sans", "Arial Unicode MS"]
    absent = "Symbola"
    chars = [chr(0xE100 + j) for j in range(len(families))]  # in neither Liberation Sans nor Fira Math
    # Family i has the characters 0..i, so character j is first found in family j; files are named in the
    # reverse order, so that the database's own order cannot give the expected result.
    for i, family in enumerate(families):
        if family != absent:
            write_font(tmp_path / "fonts" / f"f{len(families) - i:02}.ttf", family=family,
                       chars="".join(chars[:i + 1]), advance=100 * (i + 1))
    env = {"FONTCONFIG_FILE": str(fonts_conf(tmp_path / "fonts.conf", dirs=[tmp_path / "fonts"]))}
    result, _, _ = run_fresh(
        f"import re\ns = tc.Scene(10000, 100)\ns.add_text(0, 50, {''.join(chars)!r}, 1000)\n"
        "result = [float(x) for xs in re.findall(r'<text x=\"([^\"]*)\"', s.to_svg()) for x in xs.split()]",
        env=env)
    present = [i for i, family in enumerate(families) if family != absent]
    advances = [100 * (min(i for i in present if i >= j) + 1) for j in range(len(chars))]
    assert result == [float(sum(advances[:j])) for j in range(len(chars))]
