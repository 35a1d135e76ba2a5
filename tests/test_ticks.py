"""Nice tick location and tick labels."""
import math
import random
from decimal import Decimal

import pytest

import _tessivor_core as tc
from child_process import run_child

NAN = float("nan")
INF = float("inf")


def values(ticks):
    return [v for v, _ in ticks]


def labels(ticks):
    return [s for _, s in ticks]


def test_unit_interval():
    ticks = tc.nice_ticks(0, 1)
    assert ticks == [(0.0, "0.0"), (0.2, "0.2"), (0.4, "0.4"), (0.6, "0.6"), (0.8, "0.8"), (1.0, "1.0")]
    assert ticks[3][0] == 0.6  # cleaned, not 3 * 0.2
    assert math.copysign(1.0, ticks[0][0]) == 1.0  # not the -0.0 of ceil(-1e-9)
    assert all(type(v) is float and type(s) is str for v, s in ticks)


def test_hundred_and_reversed_bounds():
    assert tc.nice_ticks(0, 100) == [(0.0, "0"), (20.0, "20"), (40.0, "40"), (60.0, "60"), (80.0, "80"),
                                     (100.0, "100")]
    assert tc.nice_ticks(1, 0) == tc.nice_ticks(0, 1)
    assert tc.nice_ticks(vmax=0, vmin=1, max_ticks=7) == tc.nice_ticks(0, 1)


@pytest.mark.parametrize("max_ticks", [0, 1, 2])
def test_smallest_budgets_use_two_ticks(max_ticks):
    assert tc.nice_ticks(0, 1, max_ticks) == [(0.0, "0"), (1.0, "1")]


def test_no_multiple_inside_returns_the_bounds():
    assert tc.nice_ticks(0.55, 0.95, max_ticks=2) == [(0.55, "0.6"), (0.95, "0.9")]


@pytest.mark.parametrize("vmin, vmax, want", [
    (5, 5, [(5.0, "5")]),
    (-0.3, -0.3, [(-0.3, "0")]),
    (NAN, 3.5, [(3.5, "4")]),
    (2.5, NAN, None),
    (NAN, NAN, None),
    (-INF, 1, [(-INF, "-inf")]),
    (1, INF, [(1.0, "1")]),
    (INF, 1, [(1.0, "1")]),
    (-INF, INF, [(-INF, "-inf")]),
])
def test_degenerate_intervals_give_one_tick(vmin, vmax, want):
    ticks = tc.nice_ticks(vmin, vmax)
    if want is None:
        ((v, s),) = ticks
        assert math.isnan(v) and s == "NaN"
    else:
        assert ticks == want


@pytest.mark.parametrize("vmin, vmax, max_ticks, step, decimals", [
    (0, 1, 5, 0.25, 2),
    (0, 10, 5, 2.5, 1),
    (0, 5e-20, 7, 1e-20, 17),   # would need 20 decimals
    (0, 1e5, 7, 2e4, 0),
    (-3e-4, 3e-4, 7, 1e-4, 4),
])
def test_label_decimals_follow_the_step(vmin, vmax, max_ticks, step, decimals):
    ticks = tc.nice_ticks(vmin, vmax, max_ticks)
    assert ticks[1][0] - ticks[0][0] == pytest.approx(step)
    for v, s in ticks:
        want = format(v, f".{decimals}f")
        assert s == (want[1:] if want.startswith("-") and set(want[1:]) <= set("0.") else want)


def test_negative_ticks_round_to_unsigned_zero():
    # -1e-17 is not cleaned away (it is a tick value of its own) but its label is "0.0".
    ticks = tc.nice_ticks(-1.0, 1.0, 5)
    assert labels(ticks) == ["-1.0", "-0.5", "0.0", "0.5", "1.0"]


def test_huge_first_index_finishes():
    # Past 2^53 a float tick index stops advancing; the call must still end.
    code = ("t = tc.nice_ticks(1e22, math.nextafter(1e22, math.inf))\n"
            "assert 1 <= len(t) <= 7 and all(math.isfinite(v) for v, _ in t), t\n")
    run_child(code, timeout=30)


@pytest.mark.parametrize("vmin, vmax, want", [
    (1e15, 1e15 + 10, ["1000000000000000", "1000000000000002", "1000000000000004",
                       "1000000000000006", "1000000000000008", "1000000000000010"]),
    (1.7e9, 1.7e9 + 0.00095, ["1700000000.0000", "1700000000.0002", "1700000000.0004",
                              "1700000000.0006", "1700000000.0008"]),
    (-123456789.0, -123456788.9, ["-123456789.00", "-123456788.98", "-123456788.96",
                                  "-123456788.94", "-123456788.92", "-123456788.90"]),
])
def test_short_intervals_far_from_zero_keep_distinct_ticks(vmin, vmax, want):
    # Twelve significant digits cannot tell these ticks apart; each keeps its
    # own multiple of the step rather than collapsing onto a neighbour.
    ticks = tc.nice_ticks(vmin, vmax)
    assert labels(ticks) == want
    vs = values(ticks)
    assert all(a < b for a, b in zip(vs, vs[1:]))


def test_subnormal_span_gives_finite_ticks():
    ticks = tc.nice_ticks(0, 5e-324)
    assert all(math.isfinite(v) for v in values(ticks))
    assert values(ticks) == [0.0, 5e-324]


@pytest.mark.parametrize("vmin, vmax, max_ticks", [(-1e308, 1e308, 7), (0, 1, 2**63), (0, 1e9, 10**9)])
def test_impossible_tick_counts_raise_memory_error(vmin, vmax, max_ticks):
    with pytest.raises(MemoryError, match="nice_ticks would return"):
        tc.nice_ticks(vmin, vmax, max_ticks)


def test_large_budget_is_honoured():
    ticks = tc.nice_ticks(0, 1000, 1001)
    assert values(ticks) == [float(i) for i in range(1001)]


@pytest.mark.parametrize("args, exc, prefix", [
    ((0, 1, -1), OverflowError, None),
    ((0, 1, 2.0), TypeError, "argument 'max_ticks': "),
    (("0", 1), TypeError, "argument 'vmin': "),
    ((0, None), TypeError, "argument 'vmax': "),
])
def test_conversion_errors(args, exc, prefix):
    with pytest.raises(exc) as info:
        tc.nice_ticks(*args)
    if prefix:
        assert str(info.value).startswith(prefix)


# ---------------------------------------------------------------- properties over random intervals


def random_intervals(seed, count):
    rng = random.Random(seed)
    for _ in range(count):
        scale = 10.0 ** rng.randint(-8, 8)
        a = rng.uniform(-1, 1) * scale * rng.choice([1, 10, 1000])
        b = a + rng.uniform(1e-6, 1) * scale * rng.choice([1, -1])
        yield a, b, rng.choice([0, 1, 2, 3, 4, 5, 7, 10, 12, 25])


def step_decimals(step):
    """Decimals that show a nice step (m * 10^k, m in 1, 2, 2.5, 5) exactly."""
    exponent = Decimal(repr(step)).normalize().as_tuple().exponent
    return max(0, -exponent)


def python_label(v, d):
    text = format(v, f".{d}f")
    if text.startswith("-") and set(text[1:]) <= set("0."):
        text = text[1:]
    return text


def test_random_intervals():
    for vmin, vmax, max_ticks in random_intervals(1, 3000):
        ticks = tc.nice_ticks(vmin, vmax, max_ticks)
        vs = values(ticks)
        budget = max(max_ticks, 2)
        assert 1 <= len(ticks) <= budget, (vmin, vmax, max_ticks, ticks)
        assert vs == sorted(vs)
        lo, hi = min(vmin, vmax), max(vmin, vmax)
        if len(vs) >= 2 and not (vs == [lo, hi] and len(vs) == 2 and budget == 2):
            step = float(f"{vs[1] - vs[0]:.6g}")  # the nice step, free of rounding noise
            mantissa = Decimal(repr(step)).normalize().as_tuple().digits
            assert mantissa in {(1,), (2,), (2, 5), (5,)}, step
            tol = abs(step) * 1e-6
            assert lo - tol <= vs[0] and vs[-1] <= hi + tol
            d = step_decimals(step)
            if d <= 17:
                assert labels(ticks) == [python_label(v, d) for v in vs], (vmin, vmax, max_ticks)
            # Ticks are multiples of the step, cleaned to twelve significant digits.
            for v in vs:
                assert abs(v / step - round(v / step)) < 1e-6
                if v != 0 and 1e-11 <= abs(v) <= 1e11:
                    assert v == float(f"{v:.12g}")
