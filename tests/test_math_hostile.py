"""Hostile math labels: groups left open inside a bounded range (a \\left...\\right
body, a radical's degree, a matrix cell) end at that range's end, so short
labels cost time and memory in proportion to their length. Each label runs in
a child process with an address-space limit and a timeout, so that a label
that went exponential fails the test instead of taking the suite down."""
import math

import pytest

import _tessivor_core as tc
from child_process import asan_without_quarantine, run_child


def run_limited(code, *, timeout):
    """run_child with freed memory reused at once: memory the address sanitizer held back would
    count against the child's limit."""
    return run_child(code, timeout=timeout, env={"ASAN_OPTIONS": asan_without_quarantine()})


# The labels of the report that took seconds and gigabytes, and the constructs that grew the same way.
REPORTED = [
    "$" + r"\left({\right)" * 22 + "$",
    "$" + r"\left({\right)" * 23 + "$",
    "$" + r"\sqrt[{]" * 26 + "$",
    "$" + r"\sqrt[{]" * 32 + "$",
    "$" + r"\begin{matrix}{&\end{matrix}" * 18 + "$",
    "$" + r"\left(x^{\right)" * 24 + "$",
    "$" + r"\left(\frac{\right)" * 24 + "$",
    "$" + r"\left(\hat{\right)" * 24 + "$",
    "$" + r"\left(\sqrt{\right)" * 24 + "$",
    "$" + r"\sqrt[{]x" * 24 + "$",
]


@pytest.mark.parametrize("label", REPORTED, ids=range(len(REPORTED)))
@pytest.mark.parametrize("fontset", ["sans", "stix"])
def test_reported_labels_finish_within_a_second_and_100_mb(label, fontset):
    seconds, box, nodes = run_limited(f"""
        tc.set_mathtext_fontset({fontset!r})
        label = {label!r}
        s = tc.Scene(100, 100)
        s.measure_math("$x$", 10)  # fonts loaded before the limit
        limit_address_space(100)
        start = time.perf_counter()
        box = s.measure_math(label, 20)
        s.math_unknown_commands(label, 20)
        s.add_math(0, 50, label, 20)
        seconds = time.perf_counter() - start
        result = [seconds, box, s.to_svg().count("<text") + s.to_svg().count("<path")]
    """, timeout=60)
    assert seconds < 1.0
    # Every character is typeset once: at most a drawing or two per character, and a width of a
    # few points per character (the faulty parse drew 3.5e7 pt for the first label).
    assert nodes <= 2 * len(label)
    assert all(math.isfinite(v) for v in box) and box[0] < 20 * len(label)


# Bounded ranges holding a group that is never closed there, and degrees never closed, side by
# side.
FLAT = [r"\left({\right)", r"\left(x^{\right)", r"\left(\frac{\right)", r"\left(\hat{\right)",
        r"\left(\sqrt{\right)", r"\begin{matrix}{&\end{matrix}", r"\sqrt[{]x", r"\left(\text{\right)",
        r"\begin{pmatrix}\mathbf{&\end{pmatrix}", r"\left[\sqrt[{]{\right]", r"\sqrt[x", r"\sqrt[{x}"]
# The radical's radicand is the next unbraced command, so these nest (and stop at the depth limit).
NESTING = [r"\sqrt[{]", r"\left(\left({\right)", r"\begin{matrix}\left({&"]
REPEATS = [128, 256, 512, 1024, 2048]


def exponent(xs, ys):
    """Least-squares slope of log y over log x."""
    lx, ly = [math.log(x) for x in xs], [math.log(y) for y in ys]
    mx, my = sum(lx) / len(lx), sum(ly) / len(ly)
    return sum((a - mx) * (b - my) for a, b in zip(lx, ly)) / sum((a - mx) ** 2 for a in lx)


@pytest.mark.parametrize("unit", FLAT)
def test_side_by_side_unclosed_groups_grow_linearly(unit):
    # Each repeat is typeset alone, so every further repeat adds what the second one adds.
    widths = run_limited(f"""
        s = tc.Scene(100, 100)
        limit_address_space(200)
        result = [s.measure_math("$" + {unit!r} * n + "$", 10)[0] for n in [1, 2] + {REPEATS!r}]
    """, timeout=60)
    one, step = widths[0], widths[1] - widths[0]
    assert widths[2:] == pytest.approx([one + (n - 1) * step for n in REPEATS], rel=1e-4)
    assert exponent(REPEATS, widths[2:]) == pytest.approx(1.0, abs=0.02)


@pytest.mark.parametrize("unit", FLAT + NESTING)
def test_time_grows_linearly_with_the_repeats(unit):
    # The thread's processor time, the best of rounds that each visit every length, keeps a
    # loaded machine's pauses and bursts out; a quadratic parse would fit an exponent near 2, the
    # faulty one never finished.
    times = run_limited(f"""
        s = tc.Scene(100, 100)
        limit_address_space(200)
        labels = ["$" + {unit!r} * n + "$" for n in {REPEATS!r}]
        result = [math.inf] * len(labels)
        for _ in range(5):
            for k, label in enumerate(labels):
                start = time.thread_time()
                s.measure_math(label, 10)
                result[k] = min(result[k], time.thread_time() - start)
    """, timeout=120)
    assert exponent(REPEATS, times) < 1.5, times


@pytest.mark.parametrize("label, same", [
    # A group or argument left open inside a range ends with the range.
    (r"$\left( {a \right) b$", r"$\left( {a} \right) b$"),
    (r"$\left( x^{a \right) b$", r"$\left( x^{a} \right) b$"),
    (r"$\sqrt[{3]{x}$", r"$\sqrt[{3}]{x}$"),
    (r"$\begin{matrix} {a & b \end{matrix} c$", r"$\begin{matrix} {a & b} \end{matrix} c$"),
    # (braces hide the row break from the cell split, and the fraction's argument ends with the cell)
    (r"$\begin{matrix} a & \frac{b \\ c \end{matrix}$", r"$\begin{matrix} a & \frac{b \\ c}{} \end{matrix}$"),
    (r"$\left( \text{a \right)$", r"$\left( \text{a }\right)$"),
    # At the top level an unclosed group still runs to the end of the segment.
    (r"${a b$", r"${a b}$"),
    (r"$\frac{a}{b$", r"$\frac{a}{b}$"),
])
def test_open_groups_end_with_their_range(label, same):
    s = tc.Scene(100, 100)
    assert s.measure_math(label, 10) == s.measure_math(same, 10)
    assert s.math_unknown_commands(label, 10) == s.math_unknown_commands(same, 10)


def test_a_command_name_stops_at_its_range_end():
    # The backslash ends the degree: an empty name, which draws nothing, and the closing bracket
    # is not read a second time as the command's name.
    s = tc.Scene(100, 100)
    assert s.measure_math(r"$\sqrt[\]{x}$", 10) == s.measure_math(r"$\sqrt[]{x}$", 10)
    assert s.math_unknown_commands(r"$\sqrt[\]{x}$", 10) == [""]
