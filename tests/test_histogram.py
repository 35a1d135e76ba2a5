"""One-dimensional, two-dimensional and hexagonal histograms."""
import math

import numpy as np
import pytest

import _tessivor_core as tc

NAN = float("nan")
INF = float("inf")


# ---------------------------------------------------------------- histogram

@pytest.mark.parametrize("args, edges, counts", [
    (([1, 2, 3, 4], 3), [1.0, 2.0, 3.0, 4.0], [1.0, 1.0, 2.0]),          # the upper end joins the last bin
    (([5, 5], 2), [5.0, 5.5, 6.0], [2.0, 0.0]),                           # degenerate range widened by 1
    (([], 4), [0.0, 0.25, 0.5, 0.75, 1.0], [0.0] * 4),
    (([NAN, INF, -INF], 4), [0.0, 0.25, 0.5, 0.75, 1.0], [0.0] * 4),
    (([3, 7], 0), [3.0, 7.0], [2.0]),                                     # bins 0 gives one bin
    (([-1, 0, 3, 10, 11], 2, (0, 10)), [0.0, 5.0, 10.0], [2.0, 1.0]),   # outside the range ignored
    (([1, 5, 9], 2, (10, 0)), [10.0, 5.0, 0.0], [0.0, 0.0]),             # reversed range kept, counts nothing
    (([0.5], 2, (NAN, 1)), [0.0, 0.5, 1.0], [0.0, 1.0]),
    (([0.5], 2, (0, INF)), [0.0, 0.5, 1.0], [0.0, 1.0]),
    (([2, 2, 3], 2, (2, 2)), [2.0, 2.5, 3.0], [2.0, 1.0]),
])
def test_histogram_examples(args, edges, counts):
    assert tc.histogram(*args) == (edges, counts)


def test_histogram_edges_follow_the_step_formula():
    lo, hi, nb = 0.1, 0.9, 11
    step = (hi - lo) / nb
    edges, _ = tc.histogram([0.3], nb, (lo, hi))
    assert edges == [lo + step * i for i in range(nb + 1)]
    assert edges[-1] != hi  # lo + nb * step, not hi itself


def test_histogram_density():
    values = [-3, 1, 2, 2, 7, 9.5, 12]
    _, dens = tc.histogram(values, 2, range=(0, 10), density=True)
    assert sum(d * 5 for d in dens) == pytest.approx(1.0, rel=1e-15)
    assert dens == [3 / (5 * 5), 2 / (5 * 5)]  # total counts only the values inside the range
    assert tc.histogram([20, 30], 2, range=(0, 10), density=True)[1] == [0.0, 0.0]


def test_histogram_bins_by_division_where_numpy_bins_by_edges():
    # v equals the stored edge 7 exactly, but (v - lo) / step is just below 7:
    # the value lands in bin 6, numpy (which compares with its edges) puts it in bin 7.
    v = 0.7777777777777777
    edges, counts = tc.histogram([v], 9, (0.0, 1.0))
    assert edges[7] == v
    assert counts.index(1.0) == 6
    np_counts, _ = np.histogram([v], bins=9, range=(0.0, 1.0))
    assert int(np.argmax(np_counts)) == 7


@pytest.mark.parametrize("bins, rng", [(10, None), (37, (-1.5, 2.0)), (1000, None), (3, (0.25, 0.5))])
def test_histogram_matches_numpy_on_generic_data(bins, rng):
    data = np.random.default_rng(bins).normal(size=200_000)
    data[::101] = np.nan
    edges, counts = tc.histogram(data, bins, rng)
    finite = data[np.isfinite(data)]
    ref_counts, ref_edges = np.histogram(finite, bins=bins, range=rng)
    np.testing.assert_allclose(edges, ref_edges, rtol=0, atol=1e-12)
    # Values lying exactly on an interior edge may be binned differently (see
    # above); random normals essentially never do.
    assert counts == [float(c) for c in ref_counts]
    _, dens = tc.histogram(data, bins, rng, True)
    ref_dens, _ = np.histogram(finite, bins=bins, range=rng, density=True)
    np.testing.assert_allclose(dens, ref_dens, rtol=1e-12)


def division_rule(values, bins, rng=None):
    """Counts by the stated rule, written with numpy: bin = min(floor((v - lo) / step), nb - 1)."""
    v = np.asarray(values, dtype=np.float64)
    finite = v[np.isfinite(v)]
    lo, hi = (float(finite.min()), float(finite.max())) if rng is None and finite.size else rng or (0.0, 1.0)
    if not (math.isfinite(lo) and math.isfinite(hi)):
        lo, hi = 0.0, 1.0
    elif lo == hi:
        hi = lo + 1.0
    nb = max(bins, 1)
    step = (hi - lo) / nb
    inside = v[(lo <= v) & (v <= hi)]
    with np.errstate(all="ignore"):
        q = (inside - lo) / step
    q = np.where(np.isnan(q), 0.0, np.minimum(q, 2.0**64))
    k = np.minimum(np.floor(q), nb - 1).astype(np.int64)
    return [float(c) for c in np.bincount(k, minlength=nb)]


@pytest.mark.parametrize("bins, rng", [
    (7, None), (100, (-2.0, 2.0)), (5000, None), (3, (1e-300, 2e-300)), (4, (-1e-310, 1e-310)),
    (1, (0.0, 5e-324)), (100, (-1e308, 1e308)), (50, (0.5, 0.5)),
])
def test_histogram_counts_follow_the_division_rule(bins, rng):
    gen = np.random.default_rng(bins)
    lo, hi = rng if rng else (-3.0, 3.0)
    span = hi - lo if math.isfinite(hi - lo) else 1.0
    # Values on every edge, at both ends, just outside, zeros of both signs,
    # non-finite ones, and a count that is no multiple of the vector width.
    edges = lo + (span / max(bins, 1)) * np.arange(max(bins, 1) + 1)
    data = np.concatenate([gen.normal(size=10_001), edges, np.nextafter(edges, -np.inf), [lo, hi, -0.0, 0.0],
                           [np.nan, np.inf, -np.inf] * 5, gen.uniform(lo, hi, 3_333) if math.isfinite(hi - lo) else []])
    gen.shuffle(data)
    assert tc.histogram(data, bins, rng)[1] == division_rule(data, bins, rng)
    assert tc.histogram(list(data), bins, rng)[1] == division_rule(data, bins, rng)


def test_histogram_argument_errors():
    with pytest.raises(ValueError, match=r"^expected tuple of length 2, but got tuple of length 3$"):
        tc.histogram([1], 2, (0, 1, 2))
    with pytest.raises(TypeError, match="argument 'range': 'list' object is not an instance of 'tuple'"):
        tc.histogram([1], 2, [0, 1])
    with pytest.raises(OverflowError):
        tc.histogram([1], -1)
    with pytest.raises(TypeError, match="argument 'density'"):
        tc.histogram([1], 2, None, 1)


# ---------------------------------------------------------------- hist2d

def test_hist2d_examples():
    assert tc.hist2d([1, 0.5], [1, 0.5], 2, 1, 0, 1, 0, 1) == [0.0, 2.0]
    # Index iy * nx + ix; points outside the closed box or non-finite are skipped.
    got = tc.hist2d([0.1, 0.9, 0.1, 1.5, NAN, 0.5], [0.1, 0.1, 0.9, 0.5, 0.5, -0.1], 2, 2, 0, 1, 0, 1)
    assert got == [1.0, 1.0, 1.0, 0.0]
    # xlo == xhi: only x exactly xlo counts, in column 0; xlo > xhi counts nothing.
    assert tc.hist2d([2, 2, 2.5], [0.5, 0.5, 0.5], 3, 1, 2, 2, 0, 1) == [2.0, 0.0, 0.0]
    assert tc.hist2d([2], [0.5], 3, 1, 3, 1, 0, 1) == [0.0, 0.0, 0.0]
    # The shorter input decides how many points there are.
    assert tc.hist2d([0.5, 0.5, 0.5], [0.5], 1, 1, 0, 1, 0, 1) == [1.0]


@pytest.mark.parametrize("nx, ny", [(0, 3), (3, 0), (0, 0)])
def test_hist2d_refuses_zero_bins(nx, ny):
    with pytest.raises(ValueError) as info:
        tc.hist2d([0.5], [0.5], nx, ny, 0, 1, 0, 1)
    assert str(info.value) == "hist2d needs at least one bin on each axis; got nx=0 or ny=0"


def test_hist2d_matches_numpy_on_generic_data():
    rng = np.random.default_rng(11)
    xs, ys = rng.normal(size=300_000), rng.normal(0.5, 2, size=300_000)
    nx, ny, box = 64, 40, [[-2.0, 2.5], [-3.0, 4.0]]
    got = np.array(tc.hist2d(xs, ys, nx, ny, box[0][0], box[0][1], box[1][0], box[1][1]))
    ref, _, _ = np.histogram2d(xs, ys, bins=[nx, ny], range=box)
    np.testing.assert_array_equal(got.reshape(ny, nx), ref.T)


# ---------------------------------------------------------------- hexbin

def hex_reference(xs, ys, gridsize, xlo, xhi, ylo, yhi):
    """Independent nearest-centre binning over every cell centre."""
    nx = max(gridsize, 1)
    ny = max(int(nx / math.sqrt(3)), 1)
    x0, x1 = sorted((xlo, xhi))
    y0, y1 = sorted((ylo, yhi))
    pad = (x1 - x0) * 1e-9
    x0, x1 = x0 - pad, x1 + pad
    sx, sy = (x1 - x0) / nx, (y1 - y0) / ny
    i1, j1 = np.meshgrid(np.arange(nx + 1), np.arange(ny + 1))
    i2, j2 = np.meshgrid(np.arange(nx) + 0.5, np.arange(ny) + 0.5)
    cx = np.concatenate([x0 + i1.ravel() * sx, x0 + i2.ravel() * sx])
    cy = np.concatenate([y0 + j1.ravel() * sy, y0 + j2.ravel() * sy])
    d = ((xs[:, None] - cx) / sx) ** 2 + 3 * ((ys[:, None] - cy) / sy) ** 2
    counts = np.bincount(np.argmin(d, axis=1), minlength=cx.size)
    return cx, cy, counts, sx, sy


@pytest.mark.parametrize("gridsize, box", [(10, (-2, 2, -2, 2)), (23, (3, -1, -1.5, 2.5)), (1, (0, 1, 0, 1))])
def test_hexbin_matches_nearest_centre_reference(gridsize, box):
    rng = np.random.default_rng(gridsize)
    xs = rng.uniform(min(box[0], box[1]), max(box[0], box[1]), 20_000)
    ys = rng.uniform(box[2], box[3], 20_000)
    cells, sx, sy = tc.hexbin(xs, ys, gridsize, *box)
    cx, cy, counts, rsx, rsy = hex_reference(xs, ys, gridsize, *box)
    got = np.array(cells)
    assert (sx, sy) == pytest.approx((rsx, rsy), rel=1e-15)
    np.testing.assert_allclose(got[:, 0], cx, rtol=0, atol=1e-12)
    np.testing.assert_allclose(got[:, 1], cy, rtol=0, atol=1e-12)
    np.testing.assert_array_equal(got[:, 2], counts)


@pytest.mark.parametrize("gridsize, nx, ny", [(10, 10, 5), (1, 1, 1), (0, 1, 1), (2, 2, 1), (100, 100, 57)])
def test_hexbin_lattice_shape(gridsize, nx, ny):
    cells, sx, sy = tc.hexbin([], [], gridsize, 0.0, 1.0, 0.0, 2.0)
    assert len(cells) == (nx + 1) * (ny + 1) + nx * ny
    assert all(c[2] == 0.0 for c in cells)
    assert sy == 2.0 / ny
    x0 = -1e-9
    # Lattice 1 row by row first, then lattice 2.
    assert cells[0][:2] == (x0, 0.0)
    assert cells[1][:2] == (x0 + sx, 0.0)
    assert cells[nx + 1][:2] == (x0, sy)
    assert cells[(nx + 1) * (ny + 1)][:2] == (x0 + 0.5 * sx, 0.5 * sy)


@pytest.mark.parametrize("lo, hi, low, high", [(0, 0, -0.1, 0.1), (5, 5, 4.5, 5.5), (-5, -5, -5.5, -4.5),
                                               (3, 1, 1, 3)])
def test_hexbin_extent(lo, hi, low, high):
    # The same bounds on both axes: x is widened and then padded, y only widened.
    cells, sx, sy = tc.hexbin([], [], 4, lo, hi, lo, hi)  # nx 4, ny 2
    pad = (high - low) * 1e-9
    assert cells[0][:2] == (low - pad, low)
    assert sx == ((high + pad) - (low - pad)) / 4
    assert sy == (high - low) / 2


def test_hexbin_tie_goes_to_lattice_one():
    # An x offset this large swallows the padding, so cells are exactly 1 x 1.
    base = 1e10
    xs = [base + 2.25, base + 2.25, base + 2.25]
    ys = [0.25, 0.2500001, 0.2499999]
    cells, sx, sy = tc.hexbin(xs, ys, 10, base, base + 10, 0, 5)
    assert (sx, sy) == (1.0, 1.0)
    counts = {(c[0] - base, c[1]): c[2] for c in cells if c[2]}
    # Halfway between (2, 0) of lattice 1 and (2.5, 0.5) of lattice 2.
    assert counts == {(2.0, 0.0): 2.0, (2.5, 0.5): 1.0}


def test_hexbin_keeps_outside_points_whose_cell_exists():
    cells, _, _ = tc.hexbin([-0.04, -0.9, 0.5, NAN], [0.0, 0.0, 0.5, 0.5], 10, 0, 1, 0, 1)
    total = sum(c[2] for c in cells)
    # -0.04 rounds to lattice-1 column 0 and counts; -0.9 would need column -9.
    assert total == 2.0
    assert cells[0][2] == 1.0


def test_hist2d_bins_by_division_where_numpy_bins_by_edges():
    # As in one dimension: x equals numpy's edge 7 of 9 over [0, 1], but
    # (x - xlo) / wx * nx is just below 7.
    x = 0.7777777777777777
    got = tc.hist2d([x], [0.5], 9, 1, 0.0, 1.0, 0.0, 1.0)
    assert got.index(1.0) == 6
    ref, xedges, _ = np.histogram2d([x], [0.5], bins=[9, 1], range=[[0, 1], [0, 1]])
    assert xedges[7] == x
    assert int(np.argmax(ref[:, 0])) == 7
