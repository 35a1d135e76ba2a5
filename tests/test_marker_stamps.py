"""Large marker sets are stamped: the template drawn once at 64 sub-pixel
offsets and copied to every marker. Stamped sets must look like the same
markers drawn one by one (up to the 1/8-pixel placement grid)."""
import math

import numpy as np
import pytest

import _tessivor_core as tc
from png_util import pixels

BLUE = (30, 60, 200, 255)
BLACK = (0, 0, 0, 255)

# 63 markers on a grid of 30 pt cells, each at its own sub-pixel offset; a
# 64th marker, when present, lies in a corner away from all of them.
rng = np.random.default_rng(1)
COLS = 9
XS = np.array([20 + 30 * (i % COLS) for i in range(63)]) + rng.uniform(0, 1, 63)
YS = np.array([20 + 30 * (i // COLS) for i in range(63)]) + rng.uniform(0, 1, 63)
COLOURS = [tuple(int(v) for v in c) + (255,) for c in rng.integers(0, 200, (64, 3))]


def render(scene, dpi=72):
    return pixels(scene.to_png(dpi=dpi)).astype(np.int64)


def marker_scene(count, marker, diameter, edge=None, edge_width=1.0, colored=False):
    s = tc.Scene(300, 260)
    xs = list(XS) + [285.0] * (count - 63)
    ys = list(YS) + [250.0] * (count - 63)
    if colored:
        s.add_markers_xform_colored(xs, ys, 1, 0, 1, 0, marker, diameter, COLOURS[:count], edge_color=edge,
                                    edge_width=edge_width)
    else:
        s.add_markers_xform(xs, ys, 1, 0, 1, 0, marker, diameter, BLUE, edge_color=edge, edge_width=edge_width)
    return s


def ink_centroids(px, xs=XS, ys=YS, half=14):
    """(x, y, ink) of the ink within `half` px of each marker centre (ink: darkness summed over RGB)."""
    ink = (255 - px[..., :3]).sum(axis=-1)
    out = []
    for x, y in zip(xs, ys):
        x0, y0 = int(x) - half, int(y) - half
        w = ink[y0:y0 + 2 * half + 1, x0:x0 + 2 * half + 1]
        yy, xx = np.mgrid[y0:y0 + 2 * half + 1, x0:x0 + 2 * half + 1] + 0.5
        out.append(((w * xx).sum() / w.sum(), (w * yy).sum() / w.sum(), w.sum()))
    return np.array(out)


@pytest.mark.parametrize("marker, diameter, edge, edge_width, colored", [
    ("o", 10, None, 1.0, False),
    ("o", 10, BLACK, 1.0, False),
    ("o", 8, (200, 0, 0, 255), 6.0, False),   # an edge reaching 3 px beyond the path
    ("s", 9, BLACK, 4.0, False),
    ("^", 12, BLACK, 2.0, False),
    ("+", 12, None, 3.0, False),
    ("x", 12, None, 1.0, False),
    ("o", 10, BLACK, 2.0, True),             # tinted fill tiles, stroke tiles in the edge colour
    ("+", 12, None, 3.0, True),              # tinted stroke tiles
])
def test_64_markers_look_like_63(marker, diameter, edge, edge_width, colored):
    one_by_one = ink_centroids(render(marker_scene(63, marker, diameter, edge, edge_width, colored)))
    stamped = ink_centroids(render(marker_scene(64, marker, diameter, edge, edge_width, colored)))
    shift = np.abs(one_by_one[:, :2] - stamped[:, :2])
    # Stamps snap to a 1/8 px grid (at most 1/16 px off), plus the
    # rasteriser's own anti-aliasing noise at different offsets.
    assert shift.max() <= 1 / 16 + 1 / 64
    assert shift.max() > 1 / 32  # the 64 markers were stamped, not drawn one by one
    ink = stamped[:, 2] / one_by_one[:, 2]
    # (positions on the grid draw exactly what one by one draws there; the
    # rest is how ink varies with the sub-pixel position, most for thin lines)
    assert np.abs(ink - 1).max() < 0.01
    assert abs(stamped[:, 2].sum() / one_by_one[:, 2].sum() - 1) < 0.005


def test_stamps_turn_and_stretch_with_the_group():
    """Under a rotating, unevenly scaling group matrix the stamped markers keep the one-by-one look."""
    th = 0.3
    m = (1.3 * math.cos(th), 1.3 * math.sin(th), -0.8 * math.sin(th), 0.8 * math.cos(th), 40.0, 10.0)

    def device(x, y):
        return m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]

    def scene(count):
        s = tc.Scene(420, 340)
        s.begin_group(*m)
        xs = list(XS) + [285.0] * (count - 63)
        ys = list(YS) + [250.0] * (count - 63)
        s.add_markers_xform(xs, ys, 1, 0, 1, 0, "s", 8, BLUE, edge_color=BLACK, edge_width=1.5)
        s.end_group()
        return s

    dx, dy = zip(*(device(x, y) for x, y in zip(XS, YS)))
    one_by_one = ink_centroids(render(scene(63)), dx, dy)
    stamped = ink_centroids(render(scene(64)), dx, dy)
    assert np.abs(one_by_one[:, :2] - stamped[:, :2]).max() <= 1 / 16 + 1 / 64
    assert np.abs(one_by_one[:, :2] - stamped[:, :2]).max() > 1 / 32
    assert np.abs(stamped[:, 2] / one_by_one[:, 2] - 1).max() < 0.01


@pytest.mark.parametrize("edge", [{}, {"edge_color": BLACK, "edge_width": 2.0},
                                  {"edge_color": (0, 0, 0, 100), "edge_width": 1.5}])
@pytest.mark.parametrize("colored", [False, True])
def test_on_the_eighth_pixel_grid_stamps_draw_what_one_by_one_draws(edge, colored):
    """64 markers at positions on the 1/8 px grid against the same markers in two nodes of 32 (drawn one by
    one): equal up to the rounding of a byte (the stamp holds fill and edge composited, or a tint)."""
    xs = [10 + 9.375 * i + (i % 8) / 8 for i in range(64)]
    ys = [round((30 + 15 * math.sin(i)) * 8) / 8 for i in range(64)]
    cols = [(i * 4, 255 - i * 4, (i * 37) % 256, 100 + i) for i in range(64)]
    whole, split = tc.Scene(620, 60), tc.Scene(620, 60)
    for scene, parts in ((whole, [range(64)]), (split, [range(32), range(32, 64)])):
        for part in parts:
            px, py = [xs[i] for i in part], [ys[i] for i in part]
            if colored:
                scene.add_markers_xform_colored(px, py, 1, 0, 1, 0, "o", 8, [cols[i] for i in part], **edge)
            else:
                scene.add_markers_xform(px, py, 1, 0, 1, 0, "o", 8, (30, 60, 200, 160), **edge)
    diff = np.abs(render(whole) - render(split))
    assert diff.max() <= 1


@pytest.mark.parametrize("count", [63, 64])
def test_coloured_markers_show_their_own_colours(count):
    """Marker i shows colour i, also on the stroke of "+" (which has no fill)."""
    for marker, edge_width in (("s", 1.0), ("+", 3.0)):
        px = render(marker_scene(count, marker, 12, edge_width=edge_width, colored=True))
        for i in range(63):
            x, y = XS[i], YS[i]
            # the pixel under the centre is fully covered by the square and by both bars of the "+"
            assert tuple(px[int(y), int(x)]) == COLOURS[i], (marker, i)


@pytest.mark.parametrize("x, centre", [(10.97, 11.0), (10.5, 10.5), (10.0625, 10.125), (10.05, 10.0)])
def test_stamped_marker_snaps_to_the_eighth_pixel_grid(x, centre):
    """A 2 x 2 px square (its ink centroid is its centre), repeated every 20 px at the same fraction."""
    def first_centroid(count):
        s = tc.Scene(20 * count + 20, 20)
        s.add_markers_xform([x + 20 * i for i in range(count)], [10.5] * count, 1, 0, 1, 0, "s", 2, BLACK)
        return ink_centroids(render(s), [x], [10.5], half=6)[0]
    cx, cy, _ = first_centroid(64)
    assert cx == pytest.approx(centre, abs=1e-3)
    assert cy == pytest.approx(10.5, abs=1e-3)
    # drawn one by one, the marker stays where it is
    assert first_centroid(63)[0] == pytest.approx(x, abs=1 / 256)  # the rasteriser's own grid


@pytest.mark.parametrize("diameter, stamped", [(100, False), (92, False), (88, True), (10, True)])
def test_markers_too_large_for_a_tile_are_drawn_one_by_one(diameter, stamped):
    """64 markers in one node against the same markers in two nodes of 32 (drawn one by one, in the same
    order): identical pixels unless the 64 were stamped. A tile side holds at most 96 px with its padding."""
    xs = [50.3 + 9.37 * i for i in range(64)]
    ys = [70.6 + 20 * math.sin(i) for i in range(64)]
    whole, split = tc.Scene(700, 140), tc.Scene(700, 140)
    for scene, parts in ((whole, [range(64)]), (split, [range(32), range(32, 64)])):
        for part in parts:
            scene.add_markers_xform([xs[i] for i in part], [ys[i] for i in part], 1, 0, 1, 0, "o", diameter,
                                    (30, 60, 200, 120), edge_color=BLACK, edge_width=2)
    assert np.array_equal(render(whole), render(split)) != stamped


def clipped_scene(count):
    """The markers with edges, in a group whose clip's edges cut through some of them at fractional positions."""
    s = tc.Scene(300, 260)
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(0, 0, 140.4, 135.7))
    xs = list(XS) + [285.0] * (count - 63)
    ys = list(YS) + [250.0] * (count - 63)
    s.add_markers_xform(xs, ys, 1, 0, 1, 0, "o", 12, BLUE, edge_color=BLACK, edge_width=2)
    s.end_group()
    return s


@pytest.mark.parametrize("count", [63, 64])
def test_markers_honour_a_clipped_group(count):
    px = render(clipped_scene(count))
    inked = (px[..., :3] != 255).any(axis=-1)
    assert inked[:, :141].any()
    assert not inked[:, 141:].any() and not inked[136:, :].any()
    # inside the clip the markers are drawn as without it; the column the
    # clip's edge crosses at 0.4 px shows well under full ink
    full = render(marker_scene(count, "o", 12, BLACK, 2))
    assert (px[:135, :140] == full[:135, :140]).all()
    assert (255 - px[:136, 140, :3]).sum() < 0.6 * (255 - full[:136, 140, :3]).sum()


def test_clipped_stamps_keep_the_ink_of_clipped_markers_drawn_one_by_one():
    a, b = render(clipped_scene(63)), render(clipped_scene(64))
    assert abs((255 - b[..., :3]).sum() / (255 - a[..., :3]).sum() - 1) < 0.002


def busy_scene(height, shift):
    """Two large marker sets (tinted with a translucent edge, and stamped "x") in a clipped group; the
    scene shows the rows from `shift` on, `height` of them."""
    r = np.random.default_rng(3)
    n = 20_000
    # positions exact in 32-bit floats, so that moving them by whole pixels keeps their fractions
    xs, ys = np.round(r.uniform(0, 1000, n) * 1024) / 1024, np.round(r.uniform(0, 600, n) * 1024) / 1024
    cols = [tuple(int(v) for v in c) for c in r.integers(0, 256, (n, 4))]
    s = tc.Scene(1000, height)
    s.begin_group(1, 0, 0, 1, 0, -shift)
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(20.3, 10.6, 950, 570))
    s.add_markers_xform_colored(xs, ys, 1, 0, 1, 0, "o", 6, cols, edge_color=(0, 0, 0, 128), edge_width=0.5)
    s.add_markers_xform(xs[::7], ys[::7], 1, 0, 1, 0, "x", 5, (200, 0, 0, 255))
    s.end_group()
    s.end_group()
    return s


def test_bands_share_the_stamps_and_draw_what_one_pass_draws():
    """1000 x 600 px is rendered in bands of 32 rows; three scenes of 200 rows each (too small for bands)
    show the same pixels."""
    banded = render(busy_scene(600, 0))
    pieces = np.concatenate([render(busy_scene(200, 200 * k)) for k in range(3)])
    assert np.array_equal(banded, pieces)
