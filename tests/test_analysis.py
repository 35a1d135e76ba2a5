"""Finite data ranges, the analysis guards, kernel density, and thread-count
independence of the parallel analysis functions."""
import math

import numpy as np
import pytest

import _tessivor_core as tc
from child_process import run_fresh

NAN = float("nan")
INF = float("inf")


def same(a, b):
    """Equality that also tells 0.0 from -0.0."""
    if isinstance(a, tuple):
        return isinstance(b, tuple) and len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b and math.copysign(1, a) == math.copysign(1, b)


# ---------------------------------------------------------------- ranges

@pytest.mark.parametrize("values, expected", [
    ([], None),
    ([NAN, INF, -INF], None),
    ([3, NAN, -1, INF], (-1.0, 3.0)),
    ([0.0, -0.0], (0.0, 0.0)),
    ([-0.0, 0.0], (-0.0, -0.0)),
    ([2.5], (2.5, 2.5)),
    # Long enough for the vector scan: the first zero seen still supplies the bound.
    ([1, 1, 1, -0.0, 0.0, 1, 1, 1, 0.0], (-0.0, 1.0)),
    ([-1, -1, NAN, -1, INF, -1, -1, -0.0, 0.0, -1, -1], (-1.0, -0.0)),
    ([0.0] * 9 + [-0.0] * 9, (0.0, 0.0)),
    ([NAN] * 7 + [4.0], (4.0, 4.0)),
    ([-INF, 2.0, 9.0, INF, NAN, 2.0, -5.0, 1.0, 3.0], (-5.0, 9.0)),
])
def test_data_range(values, expected):
    got = tc.data_range(values)
    assert got is None if expected is None else same(got, expected)


@pytest.mark.parametrize("values, expected", [
    ([-1, 0, 2, 5], (2.0, 5.0)),
    ([0, -3], None),
    ([0.0, -0.0, NAN, INF], None),
    ([5e-324], (5e-324, 5e-324)),
])
def test_positive_range(values, expected):
    assert tc.positive_range(values) == expected


@pytest.mark.parametrize("args, expected", [
    (([1, 2], [0.5, 1]), (0.5, 3.0)),
    (([1, 2], [0.5, 1], False), (1.5, 3.0)),
    (([1, 2, 100], [0.5, 1]), (0.5, 3.0)),              # only the common prefix counts
    (([1, 100], [0.5]), (0.5, 1.5)),
    (([1e308], [1e308]), (0.0, 0.0)),                     # the overflowing sum is skipped
    (([1e308], [1e308], False), None),
    (([NAN, 1], [1, INF]), None),
    (([], []), None),
])
def test_offset_range(args, expected):
    assert tc.offset_range(*args) == expected


def test_offset_range_applies_the_difference_first():
    # Both candidates are zeros: the difference (-0.0 here) is seen first and stays.
    assert same(tc.offset_range([-0.0], [0.0]), (-0.0, -0.0))


@pytest.mark.parametrize("xs, ys, expected", [
    ([100, 1], [NAN, 2], ((1.0, 1.0), (2.0, 2.0))),
    ([1, 2, 3], [6, 5], ((1.0, 2.0), (5.0, 6.0))),
    ([INF, NAN], [1, 2], None),
    ([], [], None),
])
def test_paired_range(xs, ys, expected):
    assert tc.paired_range(xs, ys) == expected


def test_ranges_take_any_float_array_and_agree_with_numpy():
    rng = np.random.default_rng(1)
    v = rng.normal(size=10001)
    v[::7] = np.nan
    v[::11] = np.inf
    finite = v[np.isfinite(v)]
    expected = (float(finite.min()), float(finite.max()))
    for arg in (v, list(v), tuple(v), np.stack([v, v], axis=1)[:, 0], v[::-1]):
        assert tc.data_range(arg) == expected
    f32 = v.astype(np.float32)
    assert tc.data_range(f32) == tc.data_range(f32.astype(np.float64))
    pos = finite[finite > 0]
    assert tc.positive_range(v) == (float(pos.min()), float(pos.max()))


def test_large_arrays_are_copied_whole():
    v = np.arange(3_000_001, dtype=np.float64) - 1.5  # 24 MB: copied through huge pages
    v[1_234_567] = -1e9
    v[-1] = 1e9
    assert tc.data_range(v) == (-1e9, 1e9)
    assert tc.histogram(v, 3)[1] == [1.0, 3_000_000 - 1.0, 1.0]


def test_range_argument_errors():
    with pytest.raises(TypeError, match="argument 'values': Can't extract `str` to `Vec`"):
        tc.data_range("abc")
    with pytest.raises(TypeError, match="argument 'two_sided': 'int' object is not an instance of 'bool'"):
        tc.offset_range([1], [1], 1)
    assert tc.offset_range([1], [1], np.bool_(False)) == (2.0, 2.0)


# ---------------------------------------------------------------- guards

@pytest.mark.parametrize("call, message", [
    (lambda: tc.hist2d([], [], 100000, 10000, 0, 1, 0, 1),
     "hist2d would allocate 100000 x 10000 bins (8.0 GB, limit 4 GB); reduce the resolution or the bin count"),
    (lambda: tc.hist2d([], [], 50000, 10001, 0, 1, 0, 1),
     "hist2d would allocate 50000 x 10001 bins (4.0 GB, limit 4 GB); reduce the resolution or the bin count"),
    (lambda: tc.contourf_image([0, 1, 2, 3], 2, 2, [0, 3], b"\0" * 4, 40000),
     "contourf_image would allocate 40001 x 40001 px (6.4 GB, limit 4 GB); "
     "reduce the resolution or the bin count"),
    (lambda: tc.contourf_image([0, 1, 2, 3], 2, 2, [0, 3], b"\0" * 4, 2**64 - 1),
     "contourf_image would allocate 18446744073709551615 x 18446744073709551615 px "
     f"({float(2**64 - 1) ** 2 * 4 / 1e9:.1f} GB, limit 4 GB); reduce the resolution or the bin count"),
    # Edges, counts and the Python result (a float object and a list slot per value).
    (lambda: tc.histogram([1.0], 10**9),
     "histogram would allocate 1000000000 bins (96.0 GB, limit 4 GB); reduce the resolution or the bin count"),
    (lambda: tc.histogram([1.0], 2**64 - 1),
     f"histogram would allocate 18446744073709551615 bins ({float(2**64 - 1) * 96 / 1e9:.1f} GB, "
     "limit 4 GB); "
     "reduce the resolution or the bin count"),
    # Per cell: its count, its triple and the Python cell (a tuple, three floats and a list slot).
    (lambda: tc.hexbin([], [], 20000, 0, 1, 0, 1),
     "hexbin would allocate 20000 x 11547 cells (92.4 GB, limit 4 GB); reduce the resolution or the bin count"),
])
def test_allocation_guard_refuses_before_allocating(call, message):
    with pytest.raises(MemoryError) as info:
        call()
    assert str(info.value) == message


@pytest.mark.parametrize("fn", ["contour_lines", "contourf_image"])
def test_grid_guard_messages(fn):
    call = {
        "contour_lines": lambda v, w, h: tc.contour_lines(v, w, h, [0.5]),
        "contourf_image": lambda v, w, h: tc.contourf_image(v, w, h, [0, 1], b"\0" * 4, 1),
    }[fn]
    with pytest.raises(ValueError) as info:
        call([0.0] * 5, 3, 2)
    assert str(info.value) == (f"{fn}: grid is 3x2 = 6 values but only 5 were given; "
                               "rows must all be the same length")
    call([0.0] * 7, 3, 2)  # more values than cells is fine
    with pytest.raises(ValueError) as info:
        call([], 2**32, 2**32)
    assert str(info.value) == f"{fn}: grid shape 4294967296x4294967296 overflows"


# ---------------------------------------------------------------- kernel density

def normal_pdf(x):
    return math.exp(-0.5 * x * x) / math.sqrt(2 * math.pi)


def test_kde_examples():
    # One sample and bandwidth 0: the fallback h = 1 gives the standard normal.
    got = tc.gaussian_kde([0.5], [0.5, 1.5, -2.0], 0.0)
    assert got == pytest.approx([normal_pdf(0), normal_pdf(1), normal_pdf(-2.5)], rel=1e-15)
    assert tc.gaussian_kde([0, 2], [1], 1) == [2 * math.exp(-0.5) / (2 * math.sqrt(2 * math.pi))]
    assert tc.gaussian_kde([], [1, 2, 3], 1.0) == [0.0, 0.0, 0.0]
    assert tc.gaussian_kde([1, 2], [], 1.0) == []


def test_kde_scott_factor_uses_the_population_deviation():
    samples = [0.0, 1.0, 3.0, 7.0, 8.5]
    n = len(samples)
    h = float(np.std(samples)) * n ** -0.2  # ddof=0
    grid = [-1.0, 2.0, 4.0, 9.0]
    expected = [sum(normal_pdf((g - s) / h) for s in samples) / (n * h) for g in grid]
    for bandwidth in (0.0, -1.0, NAN):
        assert tc.gaussian_kde(samples, grid, bandwidth) == pytest.approx(expected, rel=1e-14)
    h1 = float(np.std(samples, ddof=1)) * n ** -0.2
    wrong = [sum(normal_pdf((g - s) / h1) for s in samples) / (n * h1) for g in grid]
    assert tc.gaussian_kde(samples, grid, 0.0) != pytest.approx(wrong, rel=1e-6)


def test_kde_degenerate_samples_fall_back_to_unit_bandwidth():
    unit = tc.gaussian_kde([2.0, 2.0, 2.0], [2.0, 3.0], 0.0)
    assert unit == pytest.approx([normal_pdf(0), normal_pdf(1)], rel=1e-15)
    # An infinite sample adds nothing to the sums but spoils Scott's statistics.
    got = tc.gaussian_kde([0.0, INF], [0.0, 1.0], 0.0)
    assert got == pytest.approx([normal_pdf(0) / 2, normal_pdf(1) / 2], rel=1e-15)
    assert all(math.isnan(v) for v in tc.gaussian_kde([0.0, NAN], [0.0, 1.0], 1.0))


def test_kde_matches_scipy_with_an_explicit_bandwidth():
    stats = pytest.importorskip("scipy.stats")
    rng = np.random.default_rng(7)
    samples = np.concatenate([rng.normal(0, 1, 3000), rng.normal(4, 0.5, 1000)])
    grid = np.linspace(-5, 8, 301)
    h = 0.3
    ref = stats.gaussian_kde(samples, bw_method=h / np.std(samples, ddof=1))(grid)
    got = np.array(tc.gaussian_kde(list(samples), list(grid), h))
    np.testing.assert_allclose(got, ref, rtol=1e-12, atol=0)


def test_kde_adds_the_samples_of_each_grid_value_in_index_order():
    # A term of exactly 1, then ten thousand of about 1e-17: in index order each
    # is lost against the 1; summed in any other order they would show.
    samples = [0.0] + [8.84] * 10_000
    scale = 1 / (len(samples) * math.sqrt(2 * math.pi))
    assert tc.gaussian_kde(samples, [0.0] * 41, 1.0) == [scale] * 41
    assert tc.gaussian_kde(samples[::-1], [0.0] * 41, 1.0)[0] > scale


def test_kde_argument_kinds():
    with pytest.raises(TypeError, match="argument 'samples': Can't extract `str` to `Vec`"):
        tc.gaussian_kde("12", [1.0], 1.0)
    with pytest.raises(TypeError, match="argument 'grid'"):
        tc.gaussian_kde([1.0], 3.0, 1.0)
    assert tc.gaussian_kde((1, 2), range(3), 1) == tc.gaussian_kde([1.0, 2.0], [0.0, 1.0, 2.0], 1.0)


# ---------------------------------------------------------------- threads

THREAD_SCRIPT = r"""
import hashlib, numpy as np, _tessivor_core as tc
rng = np.random.default_rng(3)
x = rng.normal(size=400_000); y = rng.normal(size=400_000)
x[::97] = np.nan
out = [
    tc.histogram(x, 137, None, True),
    tc.hist2d(x, y, 37, 23, -2, 2, -2, 2),
    tc.hexbin(x, y, 25, -3, 3, -3, 3),
    tc.gaussian_kde(list(x[:3000]), list(np.linspace(-4, 4, 500)), 0.0),
]
g = np.add.outer(np.sin(np.linspace(0, 9, 300)), np.cos(np.linspace(0, 7, 400))) + rng.normal(0, 0.1, (300, 400))
out.append(tc.contour_lines(g.ravel(), 400, 300, [-1.0, 0.0, 0.5, 1.3]))
out.append(tc.contourf_image(g.ravel(), 400, 300, [-2.5, -1, 0, 1, 2.5], bytes(range(16)), 3))
print(hashlib.sha256(repr(out).encode()).hexdigest())
"""


def test_results_do_not_depend_on_the_thread_count():
    digests = []
    for threads in ("1", "8", "3"):
        _, out, _ = run_fresh(THREAD_SCRIPT, env={"TESSIVOR_NUM_THREADS": threads})
        digests.append(out.strip())
    assert len(set(digests)) == 1, digests
