"""The structure-building math commands: fractions, binomials and radicals,
delimiters and environments, accents, text and colour. Lengths are checked
against the construction formulas with the MATH constants and variant lists
read by fontTools from the bundled Fira Math; drawings through the SVG and
PNG exports."""
import io
import re
import xml.etree.ElementTree as ET

import numpy as np
import pytest
from fontTools.ttLib import TTFont
from PIL import Image

import _tessivor_core as tc
from text_fixtures import FONTS

f32 = np.float32
NS = "{http://www.w3.org/2000/svg}"
S = 10.0
FIRA = TTFont(FONTS / "FiraMath-Regular.otf")
MATH = FIRA["MATH"].table
SCALE = f32(S) / f32(FIRA["head"].unitsPerEm)


pytestmark = pytest.mark.usefixtures("builtin_body_face")


@pytest.fixture
def scene():
    return tc.Scene(200, 100)


def measure(scene, label, size=S):
    return tuple(f32(v) for v in scene.measure_math(label, size))


def constant(name):
    return f32(getattr(MATH.MathConstants, name).Value) * SCALE


def variant_advance(char, height):
    """Advance (points) of the first listed vertical variant of char at least `height` tall."""
    name = FIRA.getBestCmap()[ord(char)]
    variants = MATH.MathVariants
    construction = variants.VertGlyphConstruction[variants.VertGlyphCoverage.glyphs.index(name)]
    records = construction.MathGlyphVariantRecord
    chosen = next((r for r in records if f32(r.AdvanceMeasurement) * SCALE >= height), records[-1])
    return f32(FIRA["hmtx"][chosen.VariantGlyph][0]) * SCALE


def svg(label, size=S, **kw):
    s = tc.Scene(300, 200)
    s.add_math(10, 100, label, size, **kw)
    return ET.fromstring(s.to_svg().encode())


# ---------------------------------------------------------------- fractions and radicals

def test_empty_fraction(scene):
    p = f32(0.12) * f32(S)
    assert measure(scene, r"$\frac{}{}$")[0] == f32(0) + f32(2) * p
    rule = [e for e in svg(r"$\frac{}{}$").iter(NS + "path")]
    assert len(rule) == 1
    xs = [float(v) for v in re.findall(r"[ML]([\d.]+) ", rule[0].get("d"))]
    assert min(xs) == pytest.approx(10 + 0.03 * S, abs=1e-3) and max(xs) == pytest.approx(10 + 0.21 * S, abs=1e-3)


@pytest.mark.parametrize("label", [r"$\frac{x}{y}$", r"$\frac{a+b}{\frac{c}{d}}$", r"$\displaystyle\frac12$",
                                   r"$x^{\frac{1}{2}}$"])
def test_tfrac_and_dfrac_are_frac(scene, label):
    for other in (r"\tfrac", r"\dfrac"):
        assert scene.measure_math(label.replace(r"\frac", other), S) == scene.measure_math(label, S)


def test_fraction_parts_are_set_one_level_down(scene):
    # Numerator and denominator at 72 % of the size: as wide as a 7.2-point x.
    child = float(f32(S) * (f32(72) / f32(100)))
    p = f32(0.12) * f32(S)
    assert measure(scene, r"$\frac{x}{}$")[0] == measure(scene, "$x$", child)[0] + f32(2) * p
    # A fraction at 5 points sets its parts at 4, not 3.6.
    assert measure(scene, r"$\frac{x}{}$", 5)[0] == measure(scene, "$x$", 4)[0] + f32(2) * (f32(0.12) * f32(5))


def test_fraction_metrics(scene):
    child = float(f32(S) * (f32(72) / f32(100)))
    _, na, nd = measure(scene, "$x$", child)
    a, t = constant("AxisHeight"), constant("FractionRuleThickness")
    u = max(constant("FractionNumeratorShiftUp"), nd + a + t / f32(2) + constant("FractionNumeratorGapMin"))
    v = max(constant("FractionDenominatorShiftDown"), na - a + t / f32(2) + constant("FractionDenominatorGapMin"))
    w, ascent, depth = measure(scene, r"$\frac{x}{x}$")
    assert (ascent, depth) == (na + u, v + nd)


def test_binomial_is_inner_in_parentheses(scene):
    wa = measure(scene, "$a$")[0]
    binom = measure(scene, r"$\binom{n}{k}$")[0]
    thin = f32(3) * f32(S) / f32(18)
    assert measure(scene, r"$a\binom{n}{k}$")[0] == wa + thin + binom
    assert measure(scene, r"$a\frac{n}{k}$")[0] == wa + measure(scene, r"$\frac{n}{k}$")[0]
    # Parentheses and no rule: no path is a rectangle.
    def rectangles(label):
        return [p for p in svg(label).iter(NS + "path") if re.fullmatch(r"M[^A-Z]*(L[^A-Z]*){3}Z", p.get("d"))]
    assert rectangles(r"$\binom{n}{k}$") == [] and len(rectangles(r"$\frac{n}{k}$")) == 1
    assert measure(scene, r"$\binom{n}{k}$")[0] > measure(scene, r"$\frac{n}{k}$")[0]


def test_radical_width_is_the_chosen_variant_and_the_radicand(scene):
    wx, ax, dx = measure(scene, "$x$")
    wanted = ax + dx + constant("RadicalVerticalGap") + constant("RadicalRuleThickness")
    w, ascent, _ = measure(scene, r"$\sqrt{x}$")
    assert w == f32(0) + variant_advance("\u221a", wanted) + wx
    assert ascent == constant("RadicalExtraAscender") + (constant("RadicalRuleThickness") +
                                                         constant("RadicalVerticalGap") + ax)
    # A taller radicand takes a taller sign, drawn as an outline (never as text).
    tall = r"$\sqrt{\frac{\frac{a}{b}}{\frac{c}{d}}}$"
    assert measure(scene, tall)[1] > ascent
    assert all(t.text != "\u221a" for t in svg(tall).iter(NS + "text"))


@pytest.mark.parametrize("label, same", [
    (r"$\sqrt[3 x$", r"$\sqrt{[}3x$"),            # no closing bracket: no degree
    (r"$\sqrt[a[b]]{x}$", r"$\sqrt[a[b]{]}{x}$"),  # the first closing bracket ends the degree
    (r"$\sqrt x$", r"$\sqrt{x}$"),
    (r"$\frac 1 2$", r"$\frac{1}{2}$"),
    (r"$\frac\alpha\beta$", r"$\frac{\alpha}{\beta}$"),
    (r"$\frac{a}$", r"$\frac{a}{}$"),
    (r"$\sqrt[]{x}$", r"$\sqrt[{}]{x}$"),
])
def test_argument_reading(scene, label, same):
    assert scene.measure_math(label, S) == scene.measure_math(same, S)


def drawn_text(label, size=S):
    """(character, x, y, font size) of every text the label draws, x and y as written."""
    return [(t.text, float(t.get("x")), float(t.get("y")), float(t.get("font-size")))
            for t in svg(label, size).iter(NS + "text")]


def test_a_closing_bracket_inside_braces_stays_in_the_degree():
    # The degree reads a]b: the same three glyphs, at the degree's size and spacing, as the label
    # a]b set on its own at that size; the radicand is x.
    (x, *degree) = drawn_text(r"$\sqrt[{a]b}]{x}$")
    (_, *reference) = drawn_text(r"$\sqrt[c]{x}$")
    size = reference[0][3]
    alone = drawn_text("$a]b$", f32(size))
    assert x[0] == "x" and x[3] == S
    assert [(c, z) for c, _, _, z in degree] == [(c, size) for c, _, _, _ in alone] == [("a", size), ("]", size),
                                                                                         ("b", size)]
    assert [d[1] - degree[0][1] for d in degree] == pytest.approx([a[1] - alone[0][1] for a in alone], abs=2e-3)
    assert len({d[2] for d in degree}) == 1


def test_radical_degree(scene):
    plain = measure(scene, r"$\sqrt{x}$")[0]
    # Degree room: kern before + degree width + kern after, at least 0.
    kb, ka = constant("RadicalKernBeforeDegree"), constant("RadicalKernAfterDegree")
    sp = f32(MATH.MathConstants.ScriptPercentScaleDown) / f32(100)
    ssp = f32(MATH.MathConstants.ScriptScriptPercentScaleDown) / f32(100)
    wd = measure(scene, "$3$", float(f32(S) * (ssp / sp)))[0]
    assert measure(scene, r"$\sqrt[3]{x}$")[0] == max(kb + wd + ka, f32(0)) + (plain - f32(0))
    assert measure(scene, r"$\sqrt[]{x}$")[0] == max(kb + ka, f32(0)) + plain


def ink_top(label, fontset, size=20.0, baseline=100.0, ppp=10):
    """The topmost inked row of the label drawn with its baseline at `baseline`, in points."""
    tc.set_mathtext_fontset(fontset)
    s = tc.Scene(150, 150)
    s.add_math(10, baseline, label, size)
    gray = np.asarray(Image.open(io.BytesIO(s.to_png(dpi=72 * ppp))).convert("L"))
    rows = np.nonzero((gray < 250).any(axis=1))[0]
    return rows[0] / ppp


@pytest.mark.parametrize("fontset", ["sans", "stix"])
@pytest.mark.parametrize("label, degree_on_top", [
    (r"$\sqrt[3]{x}$", True),
    (r"$\sqrt[ab]{123}$", True),
    (r"$\sqrt[n+1]{x}$", True),
    (r"$\sqrt[\frac{1}{2}]{x}$", True),
    (r"$\sqrt{x}$", False),
    (r"$\sqrt[3]{\frac{\frac{a}{b}}{c}}$", False),
])
def test_the_radical_box_holds_its_degree(fontset, label, degree_on_top):
    # The ink never reaches above the measured ascent; where the degree is the highest part,
    # the box's top is the degree's top (to the outline's control points, a fraction of a point).
    tc.set_mathtext_fontset(fontset)
    ascent = tc.Scene(10, 10).measure_math(label, 20.0)[1]
    top = ink_top(label, fontset)
    assert top >= 100.0 - ascent - 0.1
    if degree_on_top:
        assert top <= 100.0 - ascent + 0.3
    # The width is what it was: the sign starts after the degree's room.
    plain = tc.Scene(10, 10).measure_math(r"$\sqrt{x}$", 20.0)[0]
    assert tc.Scene(10, 10).measure_math(r"$\sqrt[3]{x}$", 20.0)[0] > plain


def test_fraction_rule_lies_on_the_axis():
    size, baseline = 100.0, 150
    s = tc.Scene(300, 300)
    s.add_math(50, baseline, r"$\frac{}{}$", size)
    img = np.asarray(Image.open(io.BytesIO(s.to_png(dpi=72))).convert("L"))
    rows = np.nonzero((img < 128).any(axis=1))[0]
    scale = f32(size) / f32(1000)
    a = float(f32(MATH.MathConstants.AxisHeight.Value) * scale)
    h = float(f32(MATH.MathConstants.FractionRuleThickness.Value) * scale) / 2
    assert rows.min() >= baseline - a - h - 1 and rows.max() <= baseline - a + h + 1
    assert len(rows) >= 2 * h - 1


def grown_glyph(char, height):
    """(advance, y_min, y_max) in points of the first listed vertical variant of char at least `height`
    tall (the glyph itself without a construction), its bounds the outline's control box."""
    from fontTools.pens.boundsPen import ControlBoundsPen
    name = FIRA.getBestCmap()[ord(char)]
    variants = MATH.MathVariants
    if height is not None and name in variants.VertGlyphCoverage.glyphs:
        records = variants.VertGlyphConstruction[variants.VertGlyphCoverage.glyphs.index(name)]
        records = records.MathGlyphVariantRecord
        name = next((r for r in records if f32(r.AdvanceMeasurement) * SCALE >= height), records[-1]).VariantGlyph
    pen = ControlBoundsPen(FIRA.getGlyphSet())
    FIRA.getGlyphSet()[name].draw(pen)
    return f32(FIRA["hmtx"][name][0]) * SCALE, f32(pen.bounds[1]) * SCALE, f32(pen.bounds[3]) * SCALE


def on_axis(glyph):
    """(width, ascent, depth) of a glyph whose vertical centre is moved onto the axis."""
    advance, y_min, y_max = glyph
    z = (y_min + y_max) / f32(2) - constant("AxisHeight")
    return advance, max(y_max - z, f32(0)), max(z - y_min, f32(0))


@pytest.mark.parametrize("name, char", [("sum", "\u2211"), ("int", "\u222b"), ("prod", "\u220f")])
def test_large_operators_sit_on_the_axis(scene, name, char):
    assert measure(scene, rf"$\{name}$") == on_axis(grown_glyph(char, None))
    display_height = f32(MATH.MathConstants.DisplayOperatorMinHeight) * SCALE
    assert measure(scene, rf"$\displaystyle\{name}$") == on_axis(grown_glyph(char, display_height))


@pytest.mark.parametrize("inner", ["", "x", "g", r"\frac{a}{b}", r"\frac{\frac{a}{b}}{\frac{c}{d}}"])
def test_grown_delimiters_and_radical_signs(scene, inner):
    _, ra, rd = measure(scene, f"${inner}$")
    # Delimiters: centred on the axis, reaching as far as the inner box's farther end.
    a = constant("AxisHeight")
    wanted = f32(2) * max(ra - a, rd + a, f32(0))
    _, left_ascent, left_depth = on_axis(grown_glyph("(", wanted))
    _, right_ascent, right_depth = on_axis(grown_glyph(")", wanted))
    assert measure(scene, rf"$\left({inner}\right)$")[1:] == (max(left_ascent, ra, right_ascent),
                                                            max(left_depth, rd, right_depth))
    # The radical sign: its top at the top of the bar; whatever it has below sets the depth.
    t, g = constant("RadicalRuleThickness"), constant("RadicalVerticalGap")
    _, y_min, y_max = grown_glyph("\u221a", ra + rd + g + t)
    top = t + g + ra
    assert measure(scene, rf"$\sqrt{{{inner}}}$")[2] == max(rd, (y_max - y_min) - top)


# ---------------------------------------------------------------- delimiters and environments

def test_left_right_width(scene):
    wx, ax, dx = measure(scene, "$x$")
    a = constant("AxisHeight")
    wanted = f32(2) * max(ax - a, dx + a, f32(0))
    gap = f32(0.05) * f32(S)
    left, right = variant_advance("(", wanted), variant_advance(")", wanted)
    assert measure(scene, r"$\left(x\right)$")[0] == left + gap + wx + gap + right
    assert measure(scene, r"$\left.x\right)$")[0] == wx + gap + right
    assert measure(scene, r"$\left(x\right.$")[0] == left + gap + wx


def test_delimiters_grow_with_their_content(scene):
    small = measure(scene, r"$\left(x\right)$")
    big = measure(scene, r"$\left(\frac{\frac{a}{b}}{\frac{c}{d}}\right)$")
    assert big[1] > small[1] and big[2] > small[2]


@pytest.mark.parametrize("label, same", [
    (r"$\left( x$", r"$\left( x \right.$"),                 # no \right: open on the right
    (r"$\right) x$", "$x$"),                                 # a stray \right vanishes
    (r"$\left\| x \right\vert$", r"$\left| x \right|$"),     # backslash-bar is the single bar
    (r"$\left\lbrace x \right\rbrace$", r"$\left\{ x \right\}$"),
    (r"$\left\foo x \right)$", r"$\left. x \right)$"),       # an unknown token is no delimiter
])
def test_delimiter_tokens(scene, label, same):
    assert scene.measure_math(label, S) == scene.measure_math(same, S)


def test_delimiter_characters():
    # Around an x the fonts' own glyphs are tall enough: they are drawn as text.
    drawn = [t.text for t in svg(r"$\left< x \right> \left\langle x \right\rangle \left\Vert x \right\Vert$")
             .iter(NS + "text")]
    assert drawn == ["<", "x", ">", "\u27e8", "x", "\u27e9", "\u2016", "x", "\u2016"]


def test_taller_delimiters_are_outlines_of_variants():
    # Around a fraction the parentheses need a larger variant; the rule is the third path.
    root = svg(r"$\left( \frac{a}{b} \right)$")
    assert [t.text for t in root.iter(NS + "text")] == ["a", "b"]
    assert len(list(root.iter(NS + "path"))) == 3


def test_left_right_nesting(scene):
    nested = r"$\left( x \left[ y \right] z \right)$"
    assert scene.math_unknown_commands(nested, S) == []
    root = svg(nested)
    assert [t.text for t in root.iter(NS + "text")] == ["x", "y", "z"]
    assert len(list(root.iter(NS + "path"))) == 4


def test_matrix_width_and_rows(scene):
    wa, wb = measure(scene, "$a$")[0], measure(scene, "$b$")[0]
    gap, side = f32(0.6) * f32(S), f32(0.16) * f32(S)
    one_row = measure(scene, r"$\begin{matrix} a & b \end{matrix}$")
    assert one_row[0] == (f32(0) + wa + wb) + gap * f32(1) + f32(2) * side
    # A final \\ adds no row; a second row makes the grid taller.
    assert measure(scene, r"$\begin{matrix} a & b \\ \end{matrix}$") == one_row
    two_rows = measure(scene, r"$\begin{matrix} a & b \\ a & b \end{matrix}$")
    assert two_rows[0] == one_row[0] and two_rows[1] + two_rows[2] > one_row[1] + one_row[2]
    # Rows of unequal length: as many columns as the longest row.
    assert measure(scene, r"$\begin{matrix} a & b \\ a \end{matrix}$")[0] == one_row[0]
    # Unknown environments are plain matrices and are not reported.
    assert measure(scene, r"$\begin{foo} a & b \end{foo}$") == one_row
    assert scene.math_unknown_commands(r"$\begin{foo} a & b \end{bar}$", S) == []


def test_pmatrix_is_a_delimited_grid(scene):
    grid = measure(scene, r"$\begin{matrix} a & b \\ c & d \end{matrix}$")
    paren = measure(scene, r"$\begin{pmatrix} a & b \\ c & d \end{pmatrix}$")
    same = measure(scene, r"$\left(\begin{matrix} a & b \\ c & d \end{matrix}\right)$")
    assert paren == same and paren[0] > grid[0]
    # Two delimiters around a pmatrix, one brace before cases.
    assert len(list(svg(r"$\begin{pmatrix} a & b \\ c & d \end{pmatrix}$").iter(NS + "path"))) == 2
    assert len(list(svg(r"$\begin{cases} x & 1 \\ y & 2 \end{cases}$").iter(NS + "path"))) == 1
    assert measure(scene, r"$\begin{pmatrix}\end{pmatrix}$")[0] > 0


def test_cases_are_left_aligned():
    root = svg(r"$\begin{cases} a & 1 \\ -bbb & 2 \end{cases}$")
    cells = {t.text: float(t.get("x").split()[0]) for t in root.iter(NS + "text")}
    assert cells["a"] == cells["\u2212"]  # both rows' first cells start at the column's left edge
    centred = svg(r"$\begin{matrix} a & 1 \\ -bbb & 2 \end{matrix}$")
    cells = {t.text: float(t.get("x").split()[0]) for t in centred.iter(NS + "text")}
    assert cells["a"] > cells["\u2212"]


# ---------------------------------------------------------------- accents, text, colour

def test_hat_metrics(scene):
    w, a, d = measure(scene, "$x$")
    assert measure(scene, r"$\hat{x}$") == (w, a + f32(0.21) * f32(S), d)
    assert scene.measure_math(r"$\bar{x}$", S) == scene.measure_math(r"$\overline{x}$", S)
    # An accent is an Ord atom whatever its base.
    assert measure(scene, r"$a\hat{+}b$")[0] == measure(scene, "$a$")[0] + measure(scene, r"$\hat{+}$")[0] + \
        measure(scene, "$b$")[0]


@pytest.mark.parametrize("size, width", [(10, "0.700"), (20, "1.100")])
def test_accent_stroke_width(size, width):
    (stroke,) = [p for p in svg(r"$\bar{x}$", size).iter(NS + "path")]
    assert stroke.get("stroke-width") == width and stroke.get("stroke-linecap") == "round"
    assert stroke.get("fill") == "none"


def test_accent_shapes():
    def paths(label):
        return list(svg(label).iter(NS + "path"))
    assert len(paths(r"$\vec{v}$")) == 2          # shaft and head
    assert len(paths(r"$\ddot{x}$")) == 2         # two squares
    assert paths(r"$\dot{x}$")[0].get("fill") == "#000000"
    for name in ("hat", "check", "tilde", "acute", "grave", "breve", "widehat", "widetilde"):
        (p,) = paths(rf"$\{name}{{x}}$")
        assert p.get("stroke-width") == "0.700", name


def test_text_command(scene):
    ascent, descent, _ = scene.font_vmetrics(S)
    assert measure(scene, r"$\text{}$") == (0, f32(ascent), f32(descent))
    assert measure(scene, r"$\text{.}$")[1:] == (f32(ascent), f32(descent))
    assert measure(scene, r"$\text{a b}$")[0] == f32(scene.measure_text("a b", S))
    drawn = [t.text for t in svg(r"$\text{\alpha}$").iter(NS + "text")]
    assert drawn == ["\\alpha"]


@pytest.mark.parametrize("colour, fill", [
    ("#f00", "#ff0000"), ("ff0000", "#ff0000"), (" #FF0000FF ", "#ff0000"), ("#0f08", "#00ff00"),
    ("red", "#000000"), ("#12345", "#000000"), ("", "#000000"), ("#ggg", "#000000"),
])
def test_textcolor(colour, fill):
    (t,) = svg(rf"$\textcolor{{{colour}}}{{x}}$").iter(NS + "text")
    assert t.get("fill") == fill


def test_colorbox_measures_like_its_content(scene):
    assert scene.measure_math(r"$\colorbox{#ff0}{x}$", S) == scene.measure_math("$x$", S)
    root = svg(r"$\colorbox{#ff0}{x}$")
    (box,) = root.iter(NS + "path")
    assert box.get("fill") == "#ffff00"
    assert list(root.iter(NS + "path")) and [t.text for t in root.iter(NS + "text")] == ["x"]
    assert len(list(svg(r"$\colorbox{nope}{x}$").iter(NS + "path"))) == 0


def pixels(label):
    s = tc.Scene(100, 100)
    s.add_path([(0, 0), (100, 0), (100, 100), (0, 100)], fill_color=(255, 255, 255, 255), close=True)
    s.add_math(20, 70, label, 60)
    return np.asarray(Image.open(io.BytesIO(s.to_png(dpi=72))).convert("RGB")).astype(int)


def test_colours_in_pixels():
    left, right = pixels(r"$\textcolor{#f00}{M}$"), pixels(r"$\colorbox{#ff0}{M}$")
    red = (left[..., 0] > 200) & (left[..., 1] < 60) & (left[..., 2] < 60)
    yellow = (right[..., 0] > 240) & (right[..., 1] > 240) & (right[..., 2] < 30)
    black = right.max(axis=-1) < 60
    assert red.sum() > 100 and yellow.sum() > 500 and black.sum() > 100
    # The letter is drawn over the box: black pixels lie inside the yellow area's rows and columns.
    ys, xs = np.nonzero(yellow)
    by, bx = np.nonzero(black)
    assert ys.min() < by.min() and by.max() < ys.max() and xs.min() < bx.min() and bx.max() < xs.max()
