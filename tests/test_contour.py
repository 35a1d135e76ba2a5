"""Contour lines (marching squares and stitching) and filled-contour rasters."""
import numpy as np
import pytest

import _tessivor_core as tc

NAN = float("nan")
INF = float("inf")


# ---------------------------------------------------------------- contour_lines

def test_single_cell_case():
    assert tc.contour_lines([0, 0, 0, 1], 2, 2, [0.5]) == [(0, False, [(1.0, 0.5), (0.5, 1.0)])]


def test_closed_line_around_a_peak():
    got = tc.contour_lines([0, 0, 0, 0, 1, 0, 0, 0, 0], 3, 3, [0.5])
    assert got == [(0, True, [(1.0, 0.5), (0.5, 1.0), (1.0, 1.5), (1.5, 1.0)])]


def test_saddle_follows_the_cell_mean():
    got = tc.contour_lines([1, 0, 0, 1], 2, 2, [0.5, 0.6])
    assert got == [
        # mean 0.5 is at the level: the high corners are joined (top -> right, bottom -> left)
        (0, False, [(0.5, 0.0), (1.0, 0.5)]),
        (0, False, [(0.5, 1.0), (0.0, 0.5)]),
        # mean below the level: the high corners are cut off (left -> top, right -> bottom)
        (1, False, [(0.0, 0.4), (0.4, 0.0)]),
        (1, False, [(1.0, 0.6), (0.6, 1.0)]),
    ]
    # Case 5, its mirror: low corners top-left and bottom-right.
    assert tc.contour_lines([0, 1, 1, 0], 2, 2, [0.5]) == [
        (0, False, [(0.0, 0.5), (0.5, 0.0)]),
        (0, False, [(1.0, 0.5), (0.5, 1.0)]),
    ]


def test_level_equal_to_a_corner_counts_it_as_high():
    # tr == level is high: case 4 (top -> right), crossing at the corner itself.
    assert tc.contour_lines([0, 1, 0, 0], 2, 2, [1.0]) == [(0, False, [(1.0, 0.0), (1.0, 0.0)])]
    # All corners equal to the level: case 15, nothing.
    assert tc.contour_lines([2, 2, 2, 2], 2, 2, [2.0]) == []


@pytest.mark.parametrize("values, w, h, levels", [
    ([0, 0, 0, 1], 2, 2, [NAN]),
    ([0, 0, 0, 1], 2, 2, []),
    ([0, 1, 2], 3, 1, [0.5]),
    ([0, 1, 2], 1, 3, [0.5]),
    ([], 0, 0, [0.5]),
    ([NAN, 0, 0, 1], 2, 2, [0.5]),        # a non-finite corner silences its cell
    ([INF, 0, 0, 1], 2, 2, [0.5]),
])
def test_nothing_to_draw(values, w, h, levels):
    assert tc.contour_lines(values, w, h, levels) == []


def test_open_lines_come_before_closed_ones_and_levels_keep_their_index():
    # A peak in the middle (closed at 0.5) and a ramp along the bottom row (open at 2.5).
    g = [0, 0, 0, 0,
         0, 1, 0, 0,
         0, 0, 0, 0,
         3, 3, 3, 3]
    got = tc.contour_lines(g, 4, 4, [2.5, 0.5])
    assert [(lvl, closed) for lvl, closed, _ in got] == [(0, False), (1, False), (1, True)]
    # Each cell runs right -> left; the walk starts at the free end of the first
    # segment, which is its end (x 0), and so runs left to right.
    y = 2.0 + 2.5 / 3
    assert got[0][2] == [(0.0, y), (1.0, y), (2.0, y), (3.0, y)]


def test_lines_break_at_missing_values():
    # A ring around the peak with one corner undefined: the ring opens up.
    g = [0, 0, 0,
         0, 1, 0,
         0, 0, NAN]
    got = tc.contour_lines(g, 3, 3, [0.5])
    assert got == [(0, False, [(1.5, 1.0), (1.0, 0.5), (0.5, 1.0), (1.0, 1.5)])]


def test_values_beyond_the_grid_are_ignored():
    assert tc.contour_lines([0, 0, 0, 1, 99, 99], 2, 2, [0.5]) == tc.contour_lines([0, 0, 0, 1], 2, 2, [0.5])


def tie_free_field(h, w, seed):
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:h, 0:w]
    z = np.sin(x / 5.0) * np.cos(y / 7.0) + 0.3 * np.sin((x + y) / 3.0)
    return z + rng.normal(0, 0.2, z.shape)


@pytest.mark.parametrize("seed", [1, 2])
def test_points_match_contourpy(seed):
    contourpy = pytest.importorskip("contourpy")
    spatial = pytest.importorskip("scipy.spatial")
    h, w = 60, 80
    z = tie_free_field(h, w, seed)
    levels = [-0.6, -0.05, 0.4, 0.95]
    got = tc.contour_lines(z.ravel(), w, h, levels)
    gen = contourpy.contour_generator(z=z, name="serial", line_type="Separate", corner_mask=False)
    for k, level in enumerate(levels):
        ours = [np.array(pts) for lvl, closed, pts in got if lvl == k]
        ref = []
        for line in gen.lines(level):
            closed = len(line) > 2 and np.array_equal(line[0], line[-1])
            ref.append(line[:-1] if closed else line)
        a, b = np.concatenate(ours), np.concatenate(ref)
        assert len(a) == len(b)
        # Same point sets (the order and direction of lines are our own).
        dist, _ = spatial.cKDTree(b).query(a)
        assert dist.max() < 1e-9
        dist, _ = spatial.cKDTree(a).query(b)
        assert dist.max() < 1e-9
        # The same saddle decisions give the same line lengths.
        assert sorted(len(p) for p in ours) == sorted(len(p) for p in ref)


def test_lines_are_connected_through_neighbouring_cells():
    z = tie_free_field(40, 50, 5)
    for _, closed, pts in tc.contour_lines(z.ravel(), 50, 40, [0.1, 0.7]):
        p = np.array(pts)
        if closed:
            p = np.vstack([p, p[:1]])
        # Consecutive points lie on edges of one cell.
        assert np.all(np.abs(np.diff(p, axis=0)) <= 1.0 + 1e-12)
        assert np.all(np.any(p == np.round(p), axis=1))  # every point is on a grid line


# ---------------------------------------------------------------- contourf_image

LUT = bytes([10, 11, 12, 255, 20, 21, 22, 255, 30, 31, 32, 255])


def pixel(img, width, x, y):
    return tuple(img[(y * width + x) * 4:(y * width + x) * 4 + 4])


@pytest.mark.parametrize("upsample, size", [(4, (9, 5)), (0, (3, 2)), (1, (3, 2)), (2, (5, 3))])
def test_contourf_size(upsample, size):
    img, width, height = tc.contourf_image([0, 1, 2, 3, 4, 5], 3, 2, [0, 5], LUT, upsample)
    assert (width, height) == size
    assert len(img) == width * height * 4
    assert isinstance(img, bytes)


@pytest.mark.parametrize("values, w, h, edges", [
    ([0, 1, 2, 3], 2, 2, [0]),
    ([0, 1, 2, 3], 2, 2, []),
    ([0, 1, 2], 3, 1, [0, 1]),
    ([], 0, 5, [0, 1]),
])
def test_contourf_empty(values, w, h, edges):
    assert tc.contourf_image(values, w, h, edges, LUT, 3) == (b"", 0, 0)


def test_contourf_bands_and_orientation():
    # Grid row 0 is [0, 1], row 1 is [2, 3]; the top output row samples row 1.
    img, width, height = tc.contourf_image([0, 1, 2, 3], 2, 2, [0, 1, 2, 3], LUT, 1)
    assert (width, height) == (2, 2)
    assert pixel(img, 2, 0, 0) == (30, 31, 32, 255)   # 2: exactly on an interior edge takes the upper band
    assert pixel(img, 2, 1, 0) == (30, 31, 32, 255)   # 3: the last edge falls into the last band
    assert pixel(img, 2, 0, 1) == (10, 11, 12, 255)   # 0
    assert pixel(img, 2, 1, 1) == (20, 21, 22, 255)   # 1


def test_contourf_bilinear_samples_and_tolerance():
    g = [0.0, 4.0, 8.0, 12.0]  # v(x, y) = 4x + 8y on the unit square
    img, width, height = tc.contourf_image(g, 2, 2, [1.0, 5.0, 9.0, 11.0], LUT, 4)
    for Y in range(height):
        for X in range(width):
            v = 4 * (X / 4) + 8 * ((height - 1 - Y) / 4)
            if v < 1 or v > 11:
                want = (0, 0, 0, 0)
            else:
                band = 0 if v < 5 else 1 if v < 9 else 2
                want = tuple(LUT[band * 4:band * 4 + 4])
            assert pixel(img, width, X, Y) == want, (X, Y, v)


def test_contourf_outer_edges_tolerance():
    span = 10.0
    eps = span * 1e-9
    inside = -0.5 * eps
    outside = -2 * eps
    img, _, _ = tc.contourf_image([inside, inside, outside, outside], 2, 2, [0.0, 5.0, span], LUT, 1)
    assert pixel(img, 2, 0, 1) == (10, 11, 12, 255)   # grid row 0, just below edges[0]: band 0
    assert pixel(img, 2, 0, 0) == (0, 0, 0, 0)         # grid row 1, further below: transparent


def test_contourf_missing_values_leave_pixels_transparent():
    img, width, height = tc.contourf_image([0, 1, NAN, 1, 1, 1], 3, 2, [0, 2], LUT, 2)
    # Every pixel whose four samples include the NaN node (x 2, y 0) is clear:
    # columns sampling x 1..2, rows sampling grid row 0 (the bottom two).
    clear = {(X, Y) for Y in range(height) for X in range(width) if pixel(img, width, X, Y) == (0, 0, 0, 0)}
    assert clear == {(X, Y) for X in (2, 3, 4) for Y in (1, 2)}


def test_contourf_accepts_a_sequence_lut():
    a = tc.contourf_image([0, 1, 2, 3], 2, 2, [0, 1.5, 3], list(LUT[:8]), 2)
    b = tc.contourf_image([0, 1, 2, 3], 2, 2, [0, 1.5, 3], bytearray(LUT[:8]), 2)
    assert a == b


def test_contourf_short_lut_is_an_internal_error(capfd):
    with pytest.raises(BaseException) as info:
        tc.contourf_image([0, 1, 2, 3], 2, 2, [0, 1, 2, 3], LUT[:10], 1)
    assert not isinstance(info.value, Exception)
    assert str(info.value) == "index out of bounds: the len is 10 but the index is 10"
    assert "index out of bounds" in capfd.readouterr().err


def reference_contour_lines(z, level):
    """Marching squares and stitching through a dict edge map, step by step."""
    h, w = z.shape
    segs = []
    for j in range(h - 1):
        for i in range(w - 1):
            tl, tr, br, bl = (float(z[j, i]), float(z[j, i + 1]), float(z[j + 1, i + 1]), float(z[j + 1, i]))
            if not all(np.isfinite([tl, tr, br, bl])):
                continue
            case = 8 * (tl >= level) + 4 * (tr >= level) + 2 * (br >= level) + (bl >= level)
            n = j * w + i

            def frac(a, b):
                return 0.5 if a == b else (level - a) / (b - a)
            top = ((i + frac(tl, tr), float(j)), 2 * n)
            right = ((float(i + 1), j + frac(tr, br)), 2 * (n + 1) + 1)
            bottom = ((i + frac(bl, br), float(j + 1)), 2 * (n + w))
            left = ((float(i), j + frac(tl, bl)), 2 * n + 1)
            centre_high = (((tl + tr) + br) + bl) * 0.25 >= level
            table = {1: [(bottom, left)], 14: [(bottom, left)], 2: [(right, bottom)], 13: [(right, bottom)],
                     3: [(right, left)], 12: [(right, left)], 4: [(top, right)], 11: [(top, right)],
                     6: [(top, bottom)], 9: [(top, bottom)], 7: [(top, left)], 8: [(top, left)]}
            if case in (5, 10):
                joined = (case == 5) == centre_high
                table[case] = [(left, top), (right, bottom)] if joined else [(top, right), (bottom, left)]
            segs += table.get(case, [])
    edges = {}
    for k, (a, b) in enumerate(segs):
        edges.setdefault(a[1], []).append(k)
        edges.setdefault(b[1], []).append(k)
    visited = [False] * len(segs)

    def point_on(k, key):
        return segs[k][0][0] if segs[k][0][1] == key else segs[k][1][0]

    lines = []

    def walk(s, e0):
        pts, cur = [point_on(s, e0)], e0
        while True:
            visited[s] = True
            a, b = segs[s][0][1], segs[s][1][1]
            nxt = b if a == cur else a
            if nxt == e0:
                lines.append((True, pts))
                return
            pts.append(point_on(s, nxt))
            cand = [q for q in edges[nxt] if not visited[q]]
            if not cand:
                lines.append((False, pts))
                return
            s, cur = cand[0], nxt

    def alone(key, k):
        return all(q == k for q in edges[key])
    for k in range(len(segs)):
        if visited[k]:
            continue
        if alone(segs[k][0][1], k):
            walk(k, segs[k][0][1])
        elif alone(segs[k][1][1], k):
            walk(k, segs[k][1][1])
    for k in range(len(segs)):
        if not visited[k]:
            walk(k, segs[k][0][1])
    return lines


@pytest.mark.parametrize("seed", range(6))
def test_matches_a_step_by_step_reference_with_ties_saddles_and_gaps(seed):
    rng = np.random.default_rng(seed)
    h, w = rng.integers(2, 30, size=2)
    z = rng.integers(0, 4, size=(h, w)).astype(float)  # small integers: ties and saddles everywhere
    z[rng.random((h, w)) < 0.05] = np.nan
    levels = [0.5, 1.0, 2.0, 2.5]
    got = tc.contour_lines(z.ravel(), int(w), int(h), levels)
    want = [(k, closed, pts) for k, level in enumerate(levels) for closed, pts in reference_contour_lines(z, level)]
    assert got == want
