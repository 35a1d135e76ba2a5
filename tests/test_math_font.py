"""The math typesetter's font queries (character map, advances, MATH italics,
constants, cut-in kerns and vertical variants) against fontTools, through a
small C++ tool that asks the same questions of the typesetter's font reader."""
import io
import subprocess

import numpy as np
import pytest
from fontTools.ttLib import TTFont

from cpp_tools import cpp_tool
from text_fixtures import FONTS, make_font

f32 = np.float32

MATH_FACES = ["FiraMath-Regular.otf", "STIXTwoMath-Regular.otf"]

# MathConstants value records the typesetter reads, by byte offset.
VALUE_RECORDS = {
    12: "AxisHeight", 24: "SubscriptShiftDown", 28: "SubscriptTopMax", 32: "SubscriptBaselineDropMin",
    36: "SuperscriptShiftUp", 44: "SuperscriptBottomMin", 48: "SuperscriptBaselineDropMax",
    52: "SubSuperscriptGapMin", 56: "SuperscriptBottomMaxWithSubscript", 60: "SpaceAfterScript",
    64: "UpperLimitGapMin", 68: "UpperLimitBaselineRiseMin", 72: "LowerLimitGapMin",
    76: "LowerLimitBaselineDropMin", 120: "FractionNumeratorShiftUp", 128: "FractionDenominatorShiftDown",
    136: "FractionNumeratorGapMin", 144: "FractionRuleThickness", 148: "FractionDenominatorGapMin",
    188: "RadicalVerticalGap", 196: "RadicalRuleThickness", 200: "RadicalExtraAscender",
    204: "RadicalKernBeforeDegree", 208: "RadicalKernAfterDegree",
}
PLAIN_FIELDS = {0: "ScriptPercentScaleDown", 2: "ScriptScriptPercentScaleDown", 6: "DisplayOperatorMinHeight",
                212: "RadicalDegreeBottomRaisePercent"}
CORNERS = ["TopRightMathKern", "TopLeftMathKern", "BottomRightMathKern", "BottomLeftMathKern"]


def tool():
    return cpp_tool("math_font_tool")


def ask(path, queries):
    out = subprocess.run([str(tool()), str(path)], input="\n".join(queries) + "\n", capture_output=True,
                         text=True, check=True).stdout.split("\n")
    return out[:len(queries)] if out[0] != "unparsable" else ["unparsable"]


def exact(x):
    """A float32 as decimal text that reads back as the same float32."""
    return repr(float(f32(x)))


@pytest.fixture(scope="module", params=MATH_FACES)
def face(request):
    path = FONTS / request.param
    return path, TTFont(path)


def scale(font, size):
    return f32(size) / f32(font["head"].unitsPerEm)


def test_character_map_and_advances(face):
    path, font = face
    cmap = font.getBestCmap()
    chars = [0x41, 0x61, 0x3B1, 0x2211, 0x222B, 0x221A, 0x1D465, 0x28, 0x2212, 0xE000F, 0x4E00]
    glyphs = ask(path, [f"glyph {c}" for c in chars])
    for c, got in zip(chars, glyphs):
        assert int(got) == (font.getGlyphID(cmap[c]) if c in cmap else -1), hex(c)
    names = [cmap[c] for c in chars if c in cmap]
    for size in (10.0, 7.3):
        got = ask(path, [f"advance {font.getGlyphID(n)} {size}" for n in names])
        s = scale(font, size)
        assert [f32(g) for g in got] == [f32(font["hmtx"][n][0]) * s for n in names]


def test_italics_corrections(face):
    path, font = face
    info = font["MATH"].table.MathGlyphInfo.MathItalicsCorrectionInfo
    covered = dict(zip(info.Coverage.glyphs, (r.Value for r in info.ItalicsCorrection)))
    uncovered = [n for n in font.getGlyphOrder()[1:200] if n not in covered][:20]
    s = scale(font, 9.5)
    names = list(covered) + uncovered
    got = ask(path, [f"italic {font.getGlyphID(n)} 9.5" for n in names])
    assert [f32(g) for g in got] == [f32(covered.get(n, 0)) * s for n in names]
    assert any(v != 0 for v in covered.values())


def test_constants(face):
    path, font = face
    c = font["MATH"].table.MathConstants
    for size in (10.0, 13.7):
        s = scale(font, size)
        got = ask(path, [f"constant {o} {size}" for o in VALUE_RECORDS])
        assert [f32(g) for g in got] == [f32(getattr(c, n).Value) * s for n in VALUE_RECORDS.values()]
    got = ask(path, [f"field {o}" for o in PLAIN_FIELDS])
    assert [int(g) for g in got] == [getattr(c, n) for n in PLAIN_FIELDS.values()]


def test_vertical_variants(face):
    path, font = face
    variants = font["MATH"].table.MathVariants
    size = 11.0
    s = scale(font, size)
    queries, expected = [], []
    for name, construction in zip(variants.VertGlyphCoverage.glyphs, variants.VertGlyphConstruction):
        records = [(font.getGlyphID(r.VariantGlyph), f32(r.AdvanceMeasurement) * s)
                   for r in construction.MathGlyphVariantRecord]
        gid = font.getGlyphID(name)
        # Each listed height, just below it, zero and beyond the tallest.
        for h in [0.0, 1e9] + [m for _, m in records] + [np.nextafter(m, f32(0)) for _, m in records]:
            want = next((g for g, m in records if m >= f32(h)), records[-1][0] if records else gid)
            queries.append(f"variant {gid} {size} {exact(h)}")
            expected.append(want)
    assert [int(g) for g in ask(path, queries)] == expected
    # A glyph without a construction is its own variant.
    plain = font.getGlyphID(font.getBestCmap()[ord("x")])
    assert ask(path, [f"variant {plain} {size} 1000"]) == [str(plain)]


def kern_expectation(kern, height, s):
    heights = [f32(h.Value) * s for h in kern.CorrectionHeight]
    i = next((k for k, h in enumerate(heights) if f32(height) < h), len(heights))
    return f32(kern.KernValue[i].Value) * s


def test_cut_in_kerns_below_at_and_above_correction_heights():
    path = FONTS / "STIXTwoMath-Regular.otf"
    font = TTFont(path)
    info = font["MATH"].table.MathGlyphInfo.MathKernInfo
    size = 12.0
    s = scale(font, size)
    queries, expected = [], []
    bands_tested = 0
    for name, record in zip(info.MathKernCoverage.glyphs, info.MathKernInfoRecords):
        gid = font.getGlyphID(name)
        for corner, field in enumerate(CORNERS):
            kern = getattr(record, field)
            if kern is None:
                queries.append(f"kern {gid} {corner} 3 {size}")
                expected.append(f32(0))
                continue
            heights = [f32(h.Value) * s for h in kern.CorrectionHeight]
            probes = [f32(-100), f32(100)]
            for h in heights:
                probes += [h, np.nextafter(h, f32(-1e9)), np.nextafter(h, f32(1e9))]
                bands_tested += 1
            for h in probes:
                queries.append(f"kern {gid} {corner} {exact(h)} {size}")
                expected.append(kern_expectation(kern, h, s))
    assert bands_tested > 100
    assert [f32(g) for g in ask(path, queries)] == expected
    # A glyph outside the coverage has no kern.
    outside = next(n for n in font.getGlyphOrder() if n not in set(info.MathKernCoverage.glyphs))
    assert ask(path, [f"kern {font.getGlyphID(outside)} 0 1 {size}"]) == ["0"]


def test_a_face_without_math_table(tmp_path):
    path = FONTS / "LiberationSans-Regular.ttf"
    font = TTFont(path)
    gid = font.getGlyphID(font.getBestCmap()[ord("f")])
    got = ask(path, [f"constant 12 10", f"italic {gid} 10", f"kern {gid} 0 1 10", f"variant {gid} 10 100",
                     "field 0"])
    assert got == ["default", "0", "0", str(gid), "0"]


@pytest.mark.parametrize("data", [
    b"",
    b"\x00\x01\x00\x00" + bytes(200),                    # an sfnt header over nothing
    bytes(range(256)) * 8,                                # noise
    (FONTS / "FiraMath-Regular.otf").read_bytes()[:300],  # cut before its tables
], ids=["empty", "header", "noise", "cut"])
def test_bytes_that_are_no_face_give_no_math_font(tmp_path, data):
    path = tmp_path / "bad.otf"
    path.write_bytes(data)
    assert ask(path, ["glyph 65"]) == ["unparsable"]


def test_a_short_math_constants_table_reads_missing_fields_as_zero(tmp_path):
    # A MATH table whose MathConstants stops after the axis height.
    from fontTools.ttLib.tables.DefaultTable import DefaultTable
    font = TTFont(io.BytesIO(make_font(chars="x")))
    math = DefaultTable("MATH")
    header = (0x00010000).to_bytes(4, "big") + (10).to_bytes(2, "big") + bytes(4)
    constants = (70).to_bytes(2, "big") + (50).to_bytes(2, "big") + bytes(8) + (250).to_bytes(2, "big") + bytes(2)
    math.data = header + constants
    font["MATH"] = math
    path = tmp_path / "short.ttf"
    font.save(path)
    got = ask(path, ["constant 12 1000", "constant 16 1000", "constant 60 1000", "field 0", "field 2", "field 212"])
    assert got == ["250", "0", "0", "70", "50", "0"]



# ---------------------------------------------------------------- scripts with the cut-in kerns

def glyph_box(font, char, size):
    """(advance, ascent, depth, italic correction) of a glyph of the face at size, as the typesetter's
    glyph boxes compute them: the outline's control box, the MATH italics correction."""
    from fontTools.pens.boundsPen import ControlBoundsPen
    name = font.getBestCmap()[ord(char)]
    s = scale(font, size)
    pen = ControlBoundsPen(font.getGlyphSet())
    font.getGlyphSet()[name].draw(pen)
    _, y_min, _, y_max = pen.bounds
    info = font["MATH"].table.MathGlyphInfo.MathItalicsCorrectionInfo
    italic = info.ItalicsCorrection[info.Coverage.glyphs.index(name)].Value if name in info.Coverage.glyphs else 0
    return (f32(font["hmtx"][name][0]) * s, max(f32(y_max) * s, f32(0)), max(-f32(y_min) * s, f32(0)),
            f32(italic) * s)


def cut_in_kern(font, char, corner, height, size):
    name = font.getBestCmap()[ord(char)]
    info = font["MATH"].table.MathGlyphInfo.MathKernInfo
    if name not in info.MathKernCoverage.glyphs:
        return f32(0)
    kern = getattr(info.MathKernInfoRecords[info.MathKernCoverage.glyphs.index(name)], corner)
    return f32(0) if kern is None else kern_expectation(kern, height, scale(font, size))


def test_scripts_use_the_constants_and_the_cut_in_kerns():
    import _tessivor_core as tc
    font = TTFont(FONTS / "STIXTwoMath-Regular.otf")
    c = font["MATH"].table.MathConstants
    tc.set_mathtext_fontset("stix")
    try:
        scene = tc.Scene(10, 10)
        size = 20.0
        small = float(f32(size) * (f32(c.ScriptPercentScaleDown) / f32(100)))
        k = scale(font, size)
        const = {name: f32(getattr(c, name).Value) * k for name in (
            "SuperscriptShiftUp", "SuperscriptBaselineDropMax", "SuperscriptBottomMin", "SubscriptShiftDown",
            "SubscriptBaselineDropMin", "SubscriptTopMax", "SpaceAfterScript")}
        base = "\U0001D447"  # math italic T, with top-right and bottom-right kerns
        bw, ba, bd, bi = glyph_box(font, base, size)
        pw, pa, pd, _ = glyph_box(font, "2", small)
        assert bi > 0

        u = max(const["SuperscriptShiftUp"], ba - const["SuperscriptBaselineDropMax"],
                const["SuperscriptBottomMin"] + pd)
        k_tr = cut_in_kern(font, base, "TopRightMathKern", u, size)
        assert k_tr != 0
        x = bw + bi + k_tr + cut_in_kern(font, "2", "BottomLeftMathKern", u, small)
        width, ascent, depth = (f32(v) for v in scene.measure_math("$T^2$", size))
        assert (width, ascent, depth) == (x + pw + const["SpaceAfterScript"], max(ba, u + pa), bd)

        v = max(const["SubscriptShiftDown"], bd + const["SubscriptBaselineDropMin"], pa - const["SubscriptTopMax"])
        k_br = cut_in_kern(font, base, "BottomRightMathKern", -v, size)
        assert k_br != 0
        x = bw + k_br + cut_in_kern(font, "2", "TopLeftMathKern", -v, small)
        width, ascent, depth = (f32(v) for v in scene.measure_math("$T_2$", size))
        assert (width, ascent, depth) == (x + pw + const["SpaceAfterScript"], ba, max(bd, v + pd))
    finally:
        tc.set_mathtext_fontset("sans")
