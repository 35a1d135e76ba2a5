"""Math labels: the Scene math methods, the spacing and script rules seen
through measure_math, the vocabulary, unknown command names, and the nodes
that add_math appends (seen through the SVG export)."""
import random
import subprocess
import xml.etree.ElementTree as ET

import numpy as np
import pytest

import _tessivor_core as tc
from cpp_tools import cpp_tool

f32 = np.float32
NS = "{http://www.w3.org/2000/svg}"
SIZE = 18.0


pytestmark = pytest.mark.usefixtures("builtin_body_face")


@pytest.fixture
def scene():
    return tc.Scene(200, 100)


def width(scene, label, size=SIZE):
    return f32(scene.measure_math(label, size)[0])


def space(units, size=SIZE):
    """(units) math units of 1/18 of the size, as the typesetter computes it."""
    return f32(units) * f32(size) / f32(18)


def texts(scene):
    return list(ET.fromstring(scene.to_svg().encode()).iter(NS + "text"))


# ---------------------------------------------------------------- spacing and composition

@pytest.mark.parametrize("left, op, right, units", [
    ("a", "+", "b", 4),          # Bin: medium spaces
    ("a", "-", "b", 4),
    ("a", "=", "b", 5),          # Rel: thick spaces
    ("a", r"\le", "b", 5),
    ("a", r"\times", "b", 4),
    ("x", ",", "y", None),       # Punct: nothing before, a thin space after
])
def test_binary_and_relation_spaces(scene, left, op, right, units):
    wl, wo, wr = width(scene, f"${left}$"), width(scene, f"${op}$"), width(scene, f"${right}$")
    if units is None:
        expected = wl + wo + space(3) + wr
    else:
        expected = wl + space(units) + wo + space(units) + wr
    assert width(scene, f"${left}{op} {right}$") == expected


def test_operator_name_takes_a_thin_space(scene):
    assert width(scene, r"$\sin x$") == width(scene, r"$\sin$") + space(3) + width(scene, "$x$")
    # An operator name is one Op atom of upright letters without spaces.
    assert width(scene, r"$\arcsin$") == width(scene, r"$\mathrm{arcsin}$")


@pytest.mark.parametrize("label, plain", [
    (r"$a^{b+c}$", r"$a^{{b}{+}{c}}$"),      # no medium space inside a script
    (r"$a^{x=y}$", r"$a^{{x}{=}{y}}$"),      # no thick space either
    (r"$-b$", r"${-}{b}$"),                  # a leading minus is an Ord
    (r"$a=+b$", r"$a={+}b$"),                # a plus after a relation is an Ord
    (r"$(+a)$", r"$({+}a)$"),
    (r"$a+$", r"$a{+}$"),
    (r"$a+,b$", r"$a{+},b$"),
    (r"${a$", r"${a}$"),                     # an unclosed group runs to the end
    (r"$x^2_3$", r"$x_3^2$"),                # the order of the scripts does not matter
    (r"$a \scriptstyle b$", r"$ab$"),        # style switches only turn display off
])
def test_equal_compositions(scene, label, plain):
    assert scene.measure_math(label, SIZE) == scene.measure_math(plain, SIZE)


def test_bin_spacing_inside_a_font_switch_stays_inside(scene):
    bold = width(scene, r"$\mathbf{x+1}$")
    assert bold == width(scene, r"$\mathbf{x}$") + space(4) + width(scene, r"$\mathbf{+}$") + space(4) + \
        width(scene, r"$\mathbf{1}$")
    # ... while a switched plus standing alone is an Ord atom.
    assert width(scene, r"$a\mathbf{+}b$") == width(scene, "$a$") + width(scene, r"$\mathbf{+}$") + \
        width(scene, "$b$")


def test_second_plus_of_two_is_ord(scene):
    wa, wp = width(scene, "$a$"), width(scene, "$+$")
    assert width(scene, "$a++b$") == wa + space(4) + wp + space(4) + wp + wa * 0 + width(scene, "$b$")


def test_explicit_space_hides_the_class_space_but_not_the_bin_rule(scene):
    wa, wp, wb = width(scene, "$a$"), width(scene, "$+$"), width(scene, "$b$")
    thin = f32(0.16667) * f32(SIZE)
    assert width(scene, r"$a\,+b$") == wa + thin + wp + space(4) + wb
    assert width(scene, r"$a\quad b$") == wa + f32(SIZE) + wb
    assert width(scene, r"$a\!b$") == wa - f32(0.16667) * f32(SIZE) + wb


def test_empty_labels(scene):
    assert scene.measure_math("$$", SIZE) == (0, 0, 0)
    assert scene.measure_math("$", SIZE) == (0, 0, 0)
    assert scene.measure_math("$ $", SIZE) == (0, 0, 0)
    ascent, descent, _ = scene.font_vmetrics(SIZE)
    assert scene.measure_math("", SIZE) == (0, ascent, descent)


@pytest.mark.parametrize("font, body", [("body", "body"), ("body-bold", "body-bold"), ("math", "body")])
def test_plain_text_is_shaped_text(scene, font, body):
    # For the math methods the selector "math" means the regular body face.
    ascent, descent, _ = scene.font_vmetrics(SIZE, body)
    assert scene.measure_math("abc", SIZE, font) == (scene.measure_text("abc", SIZE, body), ascent, descent)
    # Without a dollar sign the backslash is shaped as it stands.
    assert scene.measure_math(r"a\b", SIZE, font)[0] == scene.measure_text(r"a\b", SIZE, body)


def test_segments_join_on_one_baseline(scene):
    assert width(scene, "$a$$b$") == width(scene, "$a$") + width(scene, "$b$")
    # An escaped dollar is a dollar sign of the text.
    assert scene.measure_math(r"a\$b $x$", SIZE)[0] == \
        scene.measure_text("a$b ", SIZE) + width(scene, "$x$")
    # Two backslashes before a dollar: a backslash, then the escaped dollar.
    assert scene.measure_math("\\\\$x$", SIZE)[0] == scene.measure_text("\\$x", SIZE)
    w, a, d = scene.measure_math("Time $t$ (s)", SIZE)
    assert w == f32(scene.measure_text("Time ", SIZE)) + width(scene, "$t$") + f32(scene.measure_text(" (s)", SIZE))


def test_scripts_with_default_placement(scene):
    x = scene.measure_math("$x$", 10)
    two = scene.measure_math(r"$x^2$", 10)
    three = scene.measure_math(r"$x_3$", 10)
    assert two[0] > x[0] and two[1] > x[1] and two[2] == x[2]
    assert three[0] > x[0] and three[2] > x[2] and three[1] == x[1]
    # A script at the start of a list attaches to an empty base.
    assert scene.measure_math("$^2$", 10)[0] < two[0]
    # x^2^3 raises 3 as a superscript of x^2.
    assert scene.measure_math("$x^2^3$", 10) == scene.measure_math("${x^2}^3$", 10)


def svg_of(label, size=10, x=5, y=50):
    s = tc.Scene(100, 100)
    s.add_math(x, y, label, size)
    return s.to_svg()


@pytest.mark.parametrize("fontset", ["sans", "stix"])
@pytest.mark.parametrize("unbraced, braced", [
    (r"x^\frac{1}{2}", r"x^{\frac{1}{2}}"),
    (r"x^\frac12", r"x^{\frac12}"),
    (r"x_\frac{1}{2}^2", r"x_{\frac{1}{2}}^2"),
    (r"x^\dfrac{a}{b} y", r"x^{\dfrac{a}{b}} y"),
    (r"x^ \binom{n}{k}", r"x^{\binom{n}{k}}"),
    (r"x^\sqrt{2}", r"x^{\sqrt{2}}"),
    (r"x^\sqrt[3]{2}", r"x^{\sqrt[3]{2}}"),
    (r"x_\hat{a}", r"x_{\hat{a}}"),
    (r"x_\vec v", r"x_{\vec v}"),
    (r"x_\text{max}", r"x_{\text{max}}"),
    (r"x^\mathrm{T}", r"x^{\mathrm{T}}"),
    (r"x^\mathbf{v}_\mathcal{L}", r"x^{\mathbf{v}}_{\mathcal{L}}"),
    (r"e^\operatorname{tr}", r"e^{\operatorname{tr}}"),
    (r"x^\textcolor{#f00}{a}", r"x^{\textcolor{#f00}{a}}"),
    (r"x^\left(a\right)", r"x^{\left(a\right)}"),
    (r"x^\begin{matrix}a\end{matrix}", r"x^{\begin{matrix}a\end{matrix}}"),
    (r"x^\right) y", r"x^{} y"),  # a stray \right takes its delimiter along
    # Commands without arguments were already whole scripts; their arguments-to-be stay outside.
    (r"x^\alpha 2", r"x^{\alpha} 2"),
    (r"x^\sin y", r"x^{\sin} y"),
    (r"x^\sfrac{1}{2}", r"x^{\sfrac}{1}{2}"),
])
def test_an_unbraced_script_command_takes_its_arguments(fontset, unbraced, braced):
    tc.set_mathtext_fontset(fontset)
    a, b = f"${unbraced}$", f"${braced}$"
    s = tc.Scene(10, 10)
    assert s.measure_math(a, 20) == s.measure_math(b, 20)
    # Every glyph and rule at the same place.
    assert svg_of(a) == svg_of(b)


@pytest.mark.parametrize("fontset", ["sans", "stix"])
@pytest.mark.parametrize("grouped, plain", [
    (r"x_{\}}", r"x_\}"),
    (r"\frac{\}}{2}", r"\frac\}2"),
    (r"y^{\{} z", r"y^\{ z"),
    (r"\mathrm{\{}x\mathrm{\}}", r"\mathrm\{x\mathrm\}"),
    (r"{a\}b} c", r"a\}b c"),
    (r"\hat{\}} x", r"\hat\} x"),
    # an escaped backslash escapes nothing after it: the brace closes the group
    (r"x^{\\}2", r"x^\\ 2"),
])
def test_an_escaped_brace_inside_a_group_is_a_brace_not_the_group_s_end(fontset, grouped, plain):
    tc.set_mathtext_fontset(fontset)
    assert svg_of(f"${grouped}$") == svg_of(f"${plain}$")


def test_a_fraction_as_unbraced_superscript_is_raised_whole(scene):
    # The reported label: x with an empty bar above and "12" on the baseline, 37.1 pt against 21.3 pt.
    w, ascent, depth = scene.measure_math(r"$x^\frac{1}{2}$", 20)
    x = scene.measure_math("$x$", 20)
    assert w < 30 and ascent > x[1] + 3 and depth == x[2]
    # Both digits lie above the baseline.
    root = ET.fromstring(svg_of(r"$x^\frac{1}{2}$").encode())
    digits = [t for t in root.iter(NS + "text") if t.text in ("1", "2")]
    assert len(digits) == 2 and all(float(t.get("y")) < 50 for t in digits)


def test_scripts_shrink_to_four_points_at_least(scene):
    # At 5 points a script is max(5 x 0.72, 4) = 4 points wide as a glyph of 4 points.
    glyph_4 = width(scene, "$2$", 4)
    glyph_5 = width(scene, "$2$", 5)
    assert glyph_4 < glyph_5
    plain = width(scene, r"$x^{}$", 5)
    assert width(scene, r"$x^2$", 5) == plain + glyph_4
    # A NaN size still sets its scripts at 4 points.
    w = scene.measure_math(r"$x^2$", float("nan"))[0]
    assert np.isnan(w) or w > 0


# Fira Math's scriptPercentScaleDown is 72.
SCRIPT_10 = float(f32(10) * (f32(72) / f32(100)))


def test_limits_in_display_style(scene):
    display = scene.measure_math(r"$\displaystyle\sum_{i=1}^{n}$", 10)
    text = scene.measure_math(r"$\sum_{i=1}^{n}$", 10)
    # Limits: as wide as the widest of the three, no space after; no thick
    # spaces around the relation at script level.
    below = width(scene, "${i}{=}{1}$", SCRIPT_10)
    assert display[0] == max(width(scene, r"$\displaystyle\sum$", 10), below)
    assert display[0] < text[0]
    # \limits and \nolimits override the style; an integral keeps its scripts beside.
    assert width(scene, r"$\sum\limits_{i}$", 10) == max(width(scene, r"$\sum$", 10), width(scene, "$i$", SCRIPT_10))
    assert width(scene, r"$\displaystyle\sum\nolimits_{i}$", 10) > width(scene, r"$\displaystyle\sum$", 10) + \
        width(scene, "$i$", SCRIPT_10)
    assert scene.measure_math(r"$\displaystyle\int_0^1$", 10)[0] > width(scene, r"$\displaystyle\int$", 10) + \
        width(scene, "$1$", SCRIPT_10)


def test_operator_names_take_limits_in_display_style(scene):
    assert width(scene, r"$\displaystyle\lim_{x\to0}$", 10) == max(
        width(scene, r"$\lim$", 10), width(scene, r"${x}{\to}{0}$", SCRIPT_10))
    assert width(scene, r"$\displaystyle\sin_x$", 10) == width(scene, r"$\sin$", 10)
    assert width(scene, r"$\max_x$", 10) > width(scene, r"$\max$", 10)


def test_display_operators_grow(scene):
    text = scene.measure_math(r"$\sum$", 10)
    display = scene.measure_math(r"$\displaystyle\sum$", 10)
    assert display[1] + display[2] > text[1] + text[2]
    assert display[0] > text[0]


# ---------------------------------------------------------------- faces and alphabets

def test_greek_letters_and_alphabets(scene):
    tc.set_mathtext_fontset("stix")
    cases = {r"$x$": "\U0001D465", r"$h$": "\u210E", r"$\mathbb{R}$": "\u211D", r"$\mathbb{A}$": "\U0001D538",
             r"$\mathbb{1}$": "\U0001D7D9", r"$\mathcal{e}$": "\u212F", r"$\mathfrak{g}$": "\U0001D524",
             r"$\Gamma$": "\u0393", r"$\gamma$": "\U0001D6FE", r"$\mathrm{x}$": "x", r"$\mathbf{Z}$": "\U0001D419",
             r"$\mathtt{0}$": "\U0001D7F6", r"$\mathsf{a}$": "\U0001D5BA", r"$\mathsfbf{A}$": "\U0001D5D4",
             r"$\mathbfit{b}$": "\U0001D483", r"$\mathscr{H}$": "\u210B", r"$\mathit{2}$": "2"}
    for label, drawn in cases.items():
        s = tc.Scene(100, 100)
        s.add_math(0, 50, label, 10)
        assert [t.text for t in texts(s)] == [drawn], label


def test_sans_set_draws_letters_from_the_body_family():
    s = tc.Scene(100, 100)
    s.add_math(0, 50, r"$x h \Gamma \gamma 2 \star \mathbb{R}$", 10)
    s.add_math(0, 80, r"$x$", 10, font="body-bold")
    svg = s.to_svg()
    items = [(t.text, t.get("font-family")) for t in texts(s)]
    assert [t for t, _ in items] == ["x", "h", "\u0393", "\u03B3", "2", "\u22C6", "\u211D", "x"]
    family = {t: f for t, f in items[:-1]}
    # x, h and gamma italic, Gamma and 2 upright (two faces), the star from the symbol face,
    # the double-struck R from the math face; bold italic x in a face of its own.
    assert family["x"] == family["h"] == family["\u03B3"]
    assert family["\u0393"] == family["2"] != family["x"]
    assert len({family["x"], family["2"], family["\u22C6"], family["\u211D"], items[-1][1]}) == 5
    assert svg.count("@font-face") == 5


# Digits, punctuation and the common symbols that the "sans" set draws upright from the body face.
UPRIGHT = "0123456789!%'()+,./:;<=>?[]" + "".join(map(chr, (
    0x7C, 0xAC, 0xB0, 0xB1, 0xB7, 0xD7, 0xF7, 0x2026, 0x2032, 0x2033, 0x2190, 0x2192, 0x2194, 0x2202, 0x2212,
    0x221E, 0x2248, 0x2260, 0x2261, 0x2264, 0x2265)))


@pytest.mark.parametrize("font", ["body", "body-italic", "body-bold"])
def test_upright_set_comes_upright_from_the_body_face(font):
    # Each character beside a digit: both from the one upright body face of the selector's weight.
    s = tc.Scene(100, 100)
    for ch in UPRIGHT:
        s.add_math(0, 50, f"$2{ch}$", 10, font=font)
    items = [(t.text, t.get("font-family")) for t in texts(s)]
    assert [t for t, _ in items] == [c for ch in UPRIGHT for c in ("2", ch)]
    wrong = [text for (_, digit), (text, family) in zip(items[::2], items[1::2]) if family != digit]
    assert wrong == []
    assert len({family for _, family in items}) == 1


# ---------------------------------------------------------------- vocabulary and unknown names

@pytest.mark.parametrize("fontset, phi, varphi", [
    ("sans", "\u03d5", "\u03c6"),             # upright straight phi; italic looped phi from the body face
    ("stix", "\u03d5", "\U0001d711"),         # the math italic of the looped phi
])
def test_phi_is_the_straight_form_and_varphi_the_looped_one(fontset, phi, varphi):
    tc.set_mathtext_fontset(fontset)
    drawn = [t.text for t in ET.fromstring(svg_of(r"$\phi \varphi \mathrm{\phi} \mathrm{\varphi}$").encode())
             .iter(NS + "text")]
    assert drawn == [phi, varphi, "\u03d5", "\u03c6"]


@pytest.fixture(scope="module")
def vocabulary():
    """The typesetter's command table as its tool prints it: {kind: {name: code point}}, the kinds
    being symbol, large-op, operator-name and other."""
    out = subprocess.run([str(cpp_tool("math_vocabulary_tool"))], capture_output=True, text=True, check=True)
    table = {}
    for line in out.stdout.splitlines():
        kind, code_point, name = line.split("\t")
        table.setdefault(kind, {})[name] = int(code_point, 16)
    return table


def test_vocabulary_sizes(vocabulary):
    assert [len(vocabulary[k]) for k in ("symbol", "large-op", "operator-name")] == [178, 16, 34]


def test_code_point_drawn_for_every_symbol_and_operator(vocabulary):
    tc.set_mathtext_fontset("stix")  # every atom from the math face, \mathrm leaves it unmapped
    s = tc.Scene(100, 100)
    symbols, large, names = vocabulary["symbol"], vocabulary["large-op"], vocabulary["operator-name"]
    for name in symbols:
        s.add_math(0, 50, rf"$\mathrm{{\{name}}}$", 10)
    for name in list(large) + list(names):
        s.add_math(0, 50, rf"$\{name}$", 10)
    drawn = [t.text for t in texts(s)]
    expected = [chr(cp) for cp in symbols.values()] + [chr(cp) for cp in large.values()] + \
        [c for name in names for c in name]
    assert drawn == expected


# The commands that the parser acts on itself, beside the table.
PARSER_COMMANDS = "limits nolimits displaystyle textstyle scriptstyle scriptscriptstyle".split()


def test_no_name_of_the_vocabulary_is_unknown(scene, vocabulary):
    every = "".join(rf"\{n} " for names in vocabulary.values() for n in names) + \
        "".join(rf"\{n} " for n in PARSER_COMMANDS)
    assert scene.math_unknown_commands(f"${every}$", 10) == []
    assert scene.math_unknown_commands(r"$a\,b\:c\;d\!e\ f$", 10) == []


@pytest.mark.parametrize("label, names", [
    (r"$\alpha\Alpha$", ["Alpha"]),
    (r"$\{x\}$", ["{", "}"]),
    ("$x\\", [""]),
    (r"$\left( x \middle| y \right)$", ["middle"]),
    (r"$\sfrac{1}{2}$", ["sfrac"]),
    (r"$\end$", ["end"]),
    (r"$\foo \foo$ and $\foo x\bar$", ["foo", "foo", "foo"]),
    (r"$a \\ b$", ["\\"]),
    (r"$\#\%\&\_$", ["#", "%", "&", "_"]),
    (r"$\Sum \SIN \Frac$", ["Sum", "SIN", "Frac"]),
    (r"\foo without dollars", []),
    (r"$\text{\foo} \operatorname{\bar}$", []),
    (r"$\begin{pmatrix} a \\ \foo \end{pmatrix}$", ["foo"]),
])
def test_unknown_names(scene, label, names):
    assert scene.math_unknown_commands(label, 10) == names


def test_unknown_names_are_set_as_their_letters(scene):
    assert scene.measure_math(r"$\sfrac{1}{2}$", 10) == scene.measure_math(r"$\mathrm{sfrac}12$", 10)
    s = tc.Scene(100, 100)
    s.add_math(0, 50, r"$\{x\}$", 10)
    assert [t.text for t in texts(s)] == ["{", "x", "}"]
    # A trailing backslash draws nothing.
    assert scene.measure_math("$x\\", 10) == scene.measure_math("$x$", 10)


# ---------------------------------------------------------------- nodes

def test_add_math_appends_one_node_per_drawable():
    s = tc.Scene(200, 100)
    s.add_math(10, 20, "$x$", 10)
    (t,) = texts(s)
    assert (t.get("x"), t.get("y")) == ("10.000", "20.000")
    s.add_math(10, 50, r"$a+b$ = $\sum_i c_i$", 10, color=(0, 0, 255, 255))
    drawn = texts(s)[1:]
    assert [t.text for t in drawn] == ["a", "+", "b", " = ", "\u2211", "i", "c", "i"]
    assert {t.get("fill") for t in drawn} == {"#0000ff"}
    xs = [float(t.get("x").split()[0]) for t in drawn]
    assert xs == sorted(xs) and xs[0] == 10


def test_add_math_positions_are_float32_sums():
    s = tc.Scene(200, 100)
    x, y = 10.1, 20.3
    s.add_math(x, y, "$x^2$", 10)
    base, sup = texts(s)
    assert float(base.get("x")) == pytest.approx(float(f32(x)), abs=5e-4)
    assert float(sup.get("y")) < float(base.get("y"))


def test_add_math_inside_a_group_and_an_empty_label():
    s = tc.Scene(100, 100)
    s.begin_group(1, 0, 0, 1, 5, 5)
    s.add_math(0, 10, r"$\frac{1}{2}$ and $x$", 10)
    s.end_group()
    s.add_math(0, 90, "", 10)
    root = ET.fromstring(s.to_svg().encode())
    groups = [g for g in root.iter(NS + "g") if g.get("transform")]
    assert len(groups) == 1
    inside = list(groups[0].iter(NS + "text"))
    assert len(inside) >= 4 and len(list(root.iter(NS + "text"))) == len(inside)


def test_colour_commands_colour_their_nodes():
    s = tc.Scene(100, 100)
    s.add_math(0, 50, r"$\textcolor{#f00}{a \textcolor{#00f}{b}} c \textcolor{red}{d}$", 10)
    assert [(t.text, t.get("fill")) for t in texts(s)] == [("a", "#ff0000"), ("b", "#0000ff"), ("c", "#000000"),
                                                          ("d", "#000000")]


# ---------------------------------------------------------------- robustness

def test_math_input_never_raises(scene):
    rng = random.Random(15)
    tokens = ["$", "{", "}", "^", "_", "\\", " ", "[", "]", "&", "\\\\", r"\frac", r"\sqrt", r"\left", r"\right",
              r"\begin", r"\end", "{pmatrix}", r"\sum", r"\limits", r"\text", r"\textcolor", "x", "1", "α", "\t",
              r"\foo", r"\mathbb", r"\hat", r"\colorbox", "#f00", r"\displaystyle"]
    for n in range(1500):
        if n % 3 == 0:
            label = "".join(chr(rng.randrange(1, 0x3000)) for _ in range(rng.randrange(20)))
        else:
            label = "".join(rng.choice(tokens) for _ in range(rng.randrange(25)))
        size = rng.choice([10.0, 0.0, 3.0, 1e30, float("nan"), -5.0])
        scene.measure_math(label, size)
        scene.math_unknown_commands(label, size)
        if n % 10 == 0:
            s = tc.Scene(50, 50)
            s.add_math(1, 1, label, size)


# Hard strings of the kinds users bring from other TeX-like systems: malformed, unknown
# commands, deep or empty structures, characters no face has.
HARD_LABELS = [
    r"$\left(\frac{a}{b}\right)^2$", r"$\sqrt[3]{\frac{x}{y}}$", r"$x^{y^{z^{w^{v}}}}$", r"$x^\frac12_\sqrt3$",
    r"$\int_{-\infty}^{\infty} e^{-x^2}\,dx = \sqrt{\pi}$", r"$f'(x) = \lim_{h\to 0}\frac{f(x+h)-f(x)}{h}$",
    r"$\begin{pmatrix} a & b \\ c & d \end{pmatrix}$", r"$\begin{cases} 1 & x>0 \\ 0 & \text{else} \end{cases}$",
    r"$\begin{array}{cc} 1 & 2 \end{array}$", r"$\left\langle x \middle| y \right\rangle$",
    r"$a \mathop{\mathrm{op}} b$", r"$\hspace{1cm}x$", r"$\color{red}{x}$", r"$\boldsymbol{x}$",
    r"$\operatorname*{argmax}_x$", r"$\overset{!}{=}$", r"$a \over b$", r"$\TeX$", r"$\unicode{x1F600}$",
    r"$\displaystyle\frac{1}{\displaystyle 1+\frac{1}{x}}$", r"$\dot{\ddot{\hat{x}}}$", r"$a\!\!\!\!b$",
    r"$\frac{}{}$", r"$\sqrt{}$", r"$\sqrt[]{}$", r"$^$", r"$_$", r"$x^$", r"${}$", r"$}{$", r"$\left($",
    r"$\right)$", r"$\begin{matrix}$", r"$\end{matrix}$", r"$\\$", r"$\$", r"$\text{\$}$", r"\$5 $x$",
    "$\u4e2d\U0001F600\u2211$", "$x\ty$", r"$\textcolor{#f00}{\colorbox{#0f08}{x}}$", r"$\mathbb{\alpha}$",
    r"$\left.\frac{a}{b}\right|_{x=0}$", r"$\sum\nolimits_{i} \prod\limits^{n}$", r"$x^{\left(\right.}$",
]


@pytest.mark.parametrize("fontset", ["sans", "stix"])
def test_hard_labels_never_raise(fontset):
    tc.set_mathtext_fontset(fontset)
    s = tc.Scene(200, 100)
    for label in HARD_LABELS:
        assert all(np.isfinite(s.measure_math(label, 12))), label
        assert isinstance(s.math_unknown_commands(label, 12), list)
        s.add_math(5, 50, label, 12)
    assert s.to_png(dpi=36)[:4] == b"\x89PNG" and s.to_pdf()[:5] == b"%PDF-"
    ET.fromstring(s.to_svg().encode())


def test_arguments_are_checked(scene):
    with pytest.raises(TypeError):
        scene.measure_math(1, 10)
    with pytest.raises(TypeError):
        scene.add_math(0, 0, "$x$", 10, color=[0, 0, 0, 255])
    assert scene.measure_math(text="$x$", size=10, font="body") == scene.measure_math("$x$", 10)


def test_font_switches_follow_the_selector():
    def families(label, font="body"):
        s = tc.Scene(100, 100)
        s.add_math(0, 50, label, 10, font=font)
        return [t.get("font-family") for t in texts(s)]

    # \mathrm keeps the selector's slant; the default math letters are italic either way.
    assert families(r"$\mathrm{x} x$", "body-italic")[0] == families(r"$\mathrm{x} x$", "body-italic")[1]
    assert len(set(families(r"$\mathrm{x} x$"))) == 2
    # A digit under \mathit is upright, in the selector's weight; \mathbf is bold upright.
    assert len(set(families(r"$\mathit{2} 2$"))) == 1
    assert len(set(families(r"$\mathit{2} \mathbf{2}$", "body-bold"))) == 1
    assert len(set(families(r"$\mathit{2} \mathbf{2}$"))) == 2
