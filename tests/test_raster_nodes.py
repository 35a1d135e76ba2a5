"""What Scene.to_png draws: paths, dashes, images, groups, text and markers."""
import math
import random

import numpy as np
import pytest

import _tessivor_core as tc
from png_util import pixels

BLACK = (0, 0, 0, 255)
RED = (255, 0, 0, 255)


def render(scene, **kw):
    kw.setdefault("dpi", 72)
    return pixels(scene.to_png(**kw))


def ink(px):
    """Mask of pixels that are not page white."""
    return (px[..., :3] != 255).any(axis=-1)


def test_fill_then_stroke_and_fill_rules():
    s = tc.Scene(60, 60)
    s.add_path([(10, 10), (50, 10), (50, 50), (10, 50)], fill_color=(0, 0, 255, 255), stroke_color=RED,
               stroke_width=6, close=True)
    px = render(s)
    assert tuple(px[30, 30]) == (0, 0, 255, 255)
    assert tuple(px[10, 30]) == (255, 0, 0, 255)  # the stroke lies over the fill
    assert tuple(px[3, 3]) == (255, 255, 255, 255)
    # a self-overlapping square: nonzero fills the overlap, evenodd leaves it empty
    sq = [(10, 10), (40, 10), (40, 40), (10, 40), (10, 10), (20, 20), (50, 20), (50, 50), (20, 50), (20, 20)]
    for rule, centre in (("nonzero", (0, 0, 0, 255)), ("evenodd", (255, 255, 255, 255))):
        s = tc.Scene(60, 60)
        s.add_path(sq, fill_color=BLACK, fill_rule=rule)
        assert tuple(render(s)[30, 30]) == centre, rule


def test_anti_aliasing_is_the_covered_area():
    # a rectangle with edges a quarter and a half pixel into the border pixels
    s = tc.Scene(30, 30)
    s.add_path([(10.25, 10.5), (20.75, 10.5), (20.75, 20.5), (10.25, 20.5)], fill_color=BLACK, close=True)
    alpha = render(s, transparent=True)[..., 3].astype(int)
    expected = {(10, 15): 0.75, (20, 15): 0.75, (15, 10): 0.5, (15, 20): 0.5, (10, 10): 0.375, (20, 20): 0.375,
                (15, 15): 1.0, (15, 9): 0.0, (9, 15): 0.0}
    for (x, y), area in expected.items():
        assert abs(alpha[y, x] - area * 255) <= 1, (x, y)
    assert abs(alpha.sum() / 255 - 10.5 * 10) < 0.2


def test_empty_path_draws_nothing_even_stroked():
    s = tc.Scene(20, 20)
    s.add_path([], stroke_color=BLACK, fill_color=BLACK, close=True)
    s.add_path([(5, 5)], stroke_color=BLACK, stroke_width=4, cap="round")
    assert not ink(render(s)).any()


@pytest.mark.parametrize("cap, area", [("round", math.pi * 25), ("square", 100), ("butt", 0)])
@pytest.mark.parametrize("turn", [0, math.pi / 4])
def test_a_subpath_of_length_zero_draws_its_cap(cap, area, turn):
    # A pen 10 px wide at one point: a disc, a square along the x axis of the
    # path's own space (turned with it), or nothing.
    s = tc.Scene(40, 40)
    s.begin_group(math.cos(turn), math.sin(turn), -math.sin(turn), math.cos(turn), 20, 20)
    s.add_path([(0, 0), (0, 0)], stroke_color=BLACK, stroke_width=10, cap=cap)
    s.end_group()
    alpha = render(s, transparent=True)[..., 3] / 255
    assert alpha.sum() == pytest.approx(area, rel=0.03)  # (round caps are polygons of many sides)
    if cap == "square":
        columns = np.flatnonzero(alpha.sum(axis=0) > 0.5)
        assert len(columns) == (10 if turn == 0 else 14)  # 10 across, or 10 * sqrt 2 corner to corner


def row_profile(dash, width=2.0):
    s = tc.Scene(100, 20)
    s.add_path([(0, 10), (100, 10)], stroke_color=BLACK, stroke_width=width, dash=dash)
    return ink(render(s))[10]


@pytest.mark.parametrize("dash", [[5, -1], [0, 0], [math.nan, 1], [math.inf, 1], [1e-5, 1e-5]])
def test_invalid_dash_strokes_solid(dash):
    assert row_profile(dash).all()


def test_odd_dash_list_is_read_twice():
    # 3 on, 2 off, 1 on, then 3 off, 2 on, 1 off
    assert list(row_profile([3, 2, 1])[:24]) == [True] * 3 + [False] * 2 + [True] + [False] * 3 + [True] * 2 + \
        [False] + [True] * 3 + [False] * 2 + [True] + [False] * 3 + [True] * 2 + [False]


def test_valid_dash_starts_with_a_dash():
    row = row_profile([4, 2])
    assert list(row[:12]) == [True] * 4 + [False] * 2 + [True] * 4 + [False] * 2
    # a zero-length gap is still a valid pattern
    assert row_profile([4, 0]).all()


@pytest.mark.parametrize("cap, dots", [("round", 17), ("square", 17), ("butt", 0)])
def test_zero_length_dashes_draw_their_caps(cap, dots):
    # dash [0, 6] along 100 points: a dash every 6 points from 0 to 96; a
    # round cap makes each a disc of the pen's width, a square cap a square
    s = tc.Scene(110, 20)
    s.add_path([(5, 10), (105, 10)], stroke_color=BLACK, stroke_width=4, dash=[0, 6], cap=cap)
    px = ink(render(s, dpi=144))
    row = px[20]
    starts = [x for x in range(1, row.size) if row[x] and not row[x - 1]]
    assert len(starts) == dots
    if dots:
        assert starts[0] == 10 - 4 and np.diff(starts).tolist() == [12] * (dots - 1)
        dot = px[:, 6:14]
        rows = np.flatnonzero(dot.any(axis=1))
        assert rows[0] == 16 and rows[-1] == 23  # 4 points (8 px) across the line
        if cap == "square":
            assert dot[16:24].all()  # a full square
        else:
            assert not dot[16, 0] and dot[20].any()  # rounded corners


def test_dash_pattern_restarts_on_every_subpath():
    s = tc.Scene(100, 40)
    s.add_path([(0, 10), (7, 10)], stroke_color=BLACK, stroke_width=2, dash=[4, 2])
    s.add_path([(0, 30), (7, 30)], stroke_color=BLACK, stroke_width=2, dash=[4, 2])
    px = ink(render(s))
    assert (px[10] == px[30]).all()


@pytest.mark.parametrize("cap, gap, width, dpi", [("butt", 3, 120, 72), ("square", 5, 120, 72), ("butt", 3, 1200, 504)])
def test_a_dashed_stroke_draws_each_dash_once_as_its_own_stroke_would(cap, gap, width, dpi):
    # A staircase of whole points from a half pixel, dashes of 3 points: most
    # lie on one step, some turn a corner. Stroked on its own with the same
    # pen, each dash covers pixels no other dash touches, so the dashed stroke
    # must give exactly the pixels of its dashes drawn one by one. A dash lost
    # leaves white; one drawn twice covers its half-covered end pixels whole.
    # At 504 dpi the page is 8,400 pixels wide, where long lines are split
    # on their way to the rasteriser.
    steps = [(4.5, 6.5)]
    for k in range(24):
        x, y = steps[-1]
        steps.append((x + 7 + k % 3, y) if k % 2 == 0 else (x, y + 4 + k % 2))
    paint = dict(stroke_color=(0, 60, 255, 128), stroke_width=2, cap=cap, join="miter")
    dashed = tc.Scene(width, 90)
    dashed.add_path(steps, dash=[3, gap], **paint)
    apart = tc.Scene(width, 90)
    along = [0]
    for (ax, ay), (bx, by) in zip(steps, steps[1:]):
        along.append(along[-1] + abs(bx - ax) + abs(by - ay))

    def at(d):
        i = max(j for j in range(len(steps) - 1) if along[j] <= d)
        (ax, ay), (bx, by) = steps[i], steps[i + 1]
        k = (d - along[i]) / (along[i + 1] - along[i])
        return (ax + (bx - ax) * k, ay + (by - ay) * k)

    turning = 0
    for start in range(0, int(along[-1]), 3 + gap):
        end = min(start + 3, along[-1])
        corners = [steps[j] for j in range(1, len(steps) - 1) if start < along[j] < end]
        turning += bool(corners)
        apart.add_path([at(start)] + corners + [at(end)], **paint)
    assert turning >= 3
    got, want = render(dashed, dpi=dpi), render(apart, dpi=dpi)
    assert ink(want).sum() > 150
    assert (got == want).all(), np.argwhere((got != want).any(axis=-1))[:5]


@pytest.mark.parametrize("dpi", [72, 150])
def test_dashes_reaching_into_the_page_from_far_outside_are_all_drawn(dpi):
    # Lines from 3,000 points off the page on either side, across it: the
    # dashes the pen of which cannot reach the page are left out, the others
    # must be drawn as each would be on its own. Their ends lie on whole and
    # half points, exact in 32 bits, so the pieces drawn one by one are the
    # same; 14 points apart, no two dashes touch a pixel.
    lines = [((-3000, 50.5), (3000, 50.5)), ((100.5, 3000), (100.5, -3000)), ((-2999.5, 20), (2999.5, 20))]
    paint = dict(stroke_color=(200, 0, 90, 128), stroke_width=3, cap="butt")
    dashed, apart = tc.Scene(200, 100), tc.Scene(200, 100)
    for (ax, ay), (bx, by) in lines:
        dashed.add_path([(ax, ay), (bx, by)], dash=[6, 14], **paint)
        length = math.hypot(bx - ax, by - ay)
        for start in range(0, int(length), 20):
            k0, k1 = start / length, (start + 6) / length
            apart.add_path([(ax + (bx - ax) * k0, ay + (by - ay) * k0), (ax + (bx - ax) * k1, ay + (by - ay) * k1)],
                           **paint)
    got, want = render(dashed, dpi=dpi), render(apart, dpi=dpi)
    assert ink(want).sum() > 500
    assert (got == want).all(), np.argwhere((got != want).any(axis=-1))[:5]


@pytest.mark.parametrize("join", ["miter", "round", "bevel"])
def test_joins_differ_at_a_sharp_corner(join):
    s = tc.Scene(100, 100)
    s.add_path([(10, 80), (50, 20), (90, 80)], stroke_color=BLACK, stroke_width=10, join=join)
    px = ink(render(s, dpi=144))
    # the miter reaches well above the corner; round and bevel do not
    above = px[:int(20 * 2 - 5 * 2 * 1.2), 95:105].any()
    assert above == (join == "miter")


def test_miter_beyond_the_limit_falls_back_to_bevel():
    def tip(join):
        s = tc.Scene(100, 100)
        s.add_path([(10, 90), (50, 10), (90, 90)], stroke_color=BLACK, stroke_width=6, join=join)
        return ink(render(s))

    # 2*atan(40/80) ~ 53 degrees keeps the miter (limit 4); 20 degrees exceeds it
    assert (tip("miter") != tip("bevel")).any()
    s1, s2 = tc.Scene(100, 100), tc.Scene(100, 100)
    s1.add_path([(40, 95), (50, 5), (60, 95)], stroke_color=BLACK, stroke_width=6, join="miter")
    s2.add_path([(40, 95), (50, 5), (60, 95)], stroke_color=BLACK, stroke_width=6, join="bevel")
    assert (render(s1) == render(s2)).all()


def test_image_pixels_land_in_their_cells():
    s = tc.Scene(40, 40)
    rgba = bytes([255, 0, 0, 255, 0, 255, 0, 255,
                  0, 0, 255, 255, 0, 0, 0, 0])
    s.add_image(rgba, 2, 2, 10, 10, 20, 20)
    px = render(s)
    assert tuple(px[12, 12]) == (255, 0, 0, 255)   # row 0 along y0
    assert tuple(px[12, 27]) == (0, 255, 0, 255)
    assert tuple(px[27, 12]) == (0, 0, 255, 255)
    assert tuple(px[27, 27]) == (255, 255, 255, 255)  # transparent pixel shows the page
    assert tuple(px[5, 5]) == (255, 255, 255, 255)


@pytest.mark.parametrize("x, y", [(-20, 37), (133, -9), (0, 0)])
def test_image_at_native_size_is_composited_pixel_for_pixel(x, y):
    # An image drawn 1:1 at a whole-pixel offset, over several tiles and
    # partly off the page: every covered pixel is the source-over of the
    # premultiplied image pixel, nothing else changes.
    rng = np.random.default_rng(abs(x + 1000 * y))
    h, w = 150, 300
    img = rng.integers(0, 256, (h, w, 4), dtype=np.uint8)
    img[..., 3][rng.random((h, w)) < 0.3] = 255
    img[..., 3][rng.random((h, w)) < 0.1] = 0
    s = tc.Scene(400, 200)
    s.add_path([(0, 0), (400, 0), (400, 200), (0, 200)], fill_color=(10, 200, 30, 90), close=True)
    s.add_image(img.tobytes(), w, h, x, y, w, h)
    got = pixels(s.to_png(dpi=72))
    base = tc.Scene(400, 200)
    base.add_path([(0, 0), (400, 0), (400, 200), (0, 200)], fill_color=(10, 200, 30, 90), close=True)
    expected = pixels(base.to_png(dpi=72)).astype(np.int64)  # opaque: premultiplied and straight agree
    a = img[..., 3].astype(np.int64)
    pre = (img[..., :3].astype(np.int64) * a[..., None] + 127) // 255
    ys, xs = slice(max(y, 0), min(y + h, 200)), slice(max(x, 0), min(x + w, 400))
    src = (slice(ys.start - y, ys.stop - y), slice(xs.start - x, xs.stop - x))
    d = expected[ys, xs]
    inv = 255 - a[src]
    a_out = np.minimum(a[src] + (d[..., 3] * inv + 127) // 255, 255)
    rgb = np.minimum(pre[src] + (d[..., :3] * inv[..., None] + 127) // 255, a_out[..., None])
    expected[ys, xs] = np.concatenate([rgb, a_out[..., None]], axis=-1)
    assert np.array_equal(got, expected)


def test_image_upsampled_more_than_8x_keeps_native_pixels():
    s = tc.Scene(100, 100)
    rgba = bytes([0, 0, 0, 255, 255, 255, 255, 255] * 2)  # 2 x 2 checker
    s.add_image(rgba, 2, 2, 0, 0, 100, 100)
    px = render(s)
    assert (px[:50, :50, 0] == 0).all() and (px[:50, 50:, 0] == 255).all()


@pytest.mark.parametrize("rgba, w, h", [(bytes(15), 2, 2), (bytes(17), 2, 2), (b"", 0, 0), (bytes(4), 1, 1)])
def test_malformed_or_degenerate_images_draw_nothing(rgba, w, h):
    s = tc.Scene(20, 20)
    s.add_image(rgba, w, h, 2, 2, 16, 16)
    if len(rgba) == 4:  # a well-formed, fully transparent pixel
        assert not ink(render(s)).any()
        return
    assert not ink(render(s)).any()


def square_group(opacity, **kw):
    s = tc.Scene(40, 40)
    s.begin_group(1, 0, 0, 1, 0, 0, opacity=opacity, **kw)
    s.add_path([(0, 0), (40, 0), (40, 40), (0, 40)], fill_color=(0, 0, 200, 255), close=True)
    s.add_path([(10, 10), (30, 10), (30, 30), (10, 30)], fill_color=(200, 0, 0, 255), close=True)
    s.end_group()
    return s


@pytest.mark.parametrize("opacity, same_as", [(1.5, 1.0), (math.nan, 1.0), (math.inf, 1.0)])
def test_group_opacity_at_or_above_one_draws_plainly(opacity, same_as):
    assert square_group(opacity).to_png() == square_group(same_as).to_png()


@pytest.mark.parametrize("opacity", [-0.5, 0.0, -math.inf])
def test_group_opacity_at_or_below_zero_leaves_no_trace(opacity):
    assert square_group(opacity).to_png() == tc.Scene(40, 40).to_png()


def test_translucent_group_is_composited_as_one_layer():
    px = render(square_group(0.5))
    # the red square covers the blue one inside the layer: no blue shows through it
    r, g, b, _ = px[20, 20]
    assert b == 127 and r > 220
    assert tuple(px[2, 2]) == (127, 127, 227, 255)


def test_nested_clips_show_their_intersection():
    s = tc.Scene(60, 60)
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(0, 0, 40, 40))
    s.begin_group(1, 0, 0, 1, 20, 20, clip=(0, 0, 40, 40))  # clip in local space: (20..60)
    s.add_path([(-100, -100), (100, -100), (100, 100), (-100, 100)], fill_color=BLACK, close=True)
    s.end_group()
    s.end_group()
    px = ink(render(s))
    assert px[20:40, 20:40].all()
    assert px.sum() == 400


@pytest.mark.parametrize("clip", [dict(clip_circle=(10, 10, math.nan)), dict(clip=(0, 0, math.nan, 5))])
def test_an_unusable_clip_path_does_not_clip(clip):
    s = square_group(1.0, **clip)
    assert s.to_png() == square_group(1.0).to_png()


def test_circular_clip_is_round():
    s = tc.Scene(100, 100)
    s.begin_group(1, 0, 0, 1, 0, 0, clip_circle=(50, 50, 30))
    s.add_path([(0, 0), (100, 0), (100, 100), (0, 100)], fill_color=BLACK, close=True)
    s.end_group()
    px = ink(render(s))
    area = px.sum()
    assert abs(area - math.pi * 30 ** 2) < 120
    assert px[50, 50] and not px[25, 25]


def test_group_matrix_maps_children_and_groups_still_open_are_not_drawn():
    s = tc.Scene(100, 100)
    s.begin_group(2, 0, 0, 2, 10, 20)
    s.add_path([(0, 0), (10, 0), (10, 10), (0, 10)], fill_color=BLACK, close=True)
    s.end_group()
    s.begin_group(1, 0, 0, 1, 0, 0)
    s.add_path([(60, 60), (90, 60), (90, 90)], fill_color=RED, close=True)
    px = ink(render(s))
    assert px[20:40, 10:30].all() and px.sum() == 400
    s.end_group()
    assert ink(render(s)).sum() > 400


def test_text_is_drawn_from_its_glyph_outlines():
    s = tc.Scene(200, 60)
    s.add_text(10, 40, "Hxg", 30)
    px = ink(render(s))
    ys, xs = np.nonzero(px)
    assert xs.min() >= 10 and xs.max() < 10 + 3 * 30
    assert ys.min() >= 40 - 30 and ys.max() > 40  # the descender of g goes below the baseline
    # the H stem is solid black ink
    assert (render(s)[30, 13] == (0, 0, 0, 255)).all()


def test_text_colour_and_group_transform():
    s = tc.Scene(100, 100)
    s.begin_group(0, -1, 1, 0, 0, 100)  # rotated 90 degrees
    s.add_text(10, 20, "I", 40, color=(0, 128, 0, 255))
    s.end_group()
    px = render(s)
    inked = ink(px)
    ys, xs = np.nonzero(inked)
    assert xs.max() - xs.min() > ys.max() - ys.min()  # the I lies on its side
    assert (px[inked][:, 1] >= 128).all()


def test_markers_are_drawn_one_by_one_with_their_colours():
    s = tc.Scene(100, 20)
    xs = [10, 30, 50, 70, 90]
    s.add_markers_xform_colored(xs, [10] * 5, 1, 0, 1, 0, "s", 8,
                                [(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255), (0, 0, 0, 255),
                                 (255, 0, 255, 255)])
    px = render(s)
    assert [tuple(px[10, x]) for x in xs] == [(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255),
                                              (0, 0, 0, 255), (255, 0, 255, 255)]
    assert tuple(px[10, 20]) == (255, 255, 255, 255)


def test_markers_with_edges_match_paths_drawn_one_by_one():
    m = tc.Scene(60, 60)
    m.add_markers_xform([15, 40], [20, 45], 1, 0, 1, 0, "s", 10, (0, 0, 255, 255), edge_color=BLACK, edge_width=2)
    p = tc.Scene(60, 60)
    for x, y in ((15, 20), (40, 45)):
        p.add_path([(x - 5, y - 5), (x + 5, y - 5), (x + 5, y + 5), (x - 5, y + 5)], fill_color=(0, 0, 255, 255),
                   stroke_color=BLACK, stroke_width=2, close=True)
    a, b = render(m, dpi=144), render(p, dpi=144)
    assert (ink(a) == ink(b)).all()


@pytest.mark.parametrize("width", [20000, 40000])
def test_wide_raster_long_sloped_edges_are_drawn_once(width):
    # Edges much longer than the rasteriser's safe line length: a simple
    # polygon must give the same pixels under both fill rules, and be filled.
    def draw(rule):
        s = tc.Scene(width, 6)
        s.add_path([(-10, 0.5), (width + 10, 4.5), (width + 10, 6), (-10, 6)], fill_color=BLACK, close=True,
                   fill_rule=rule)
        return render(s)

    nonzero, evenodd = draw("nonzero"), draw("evenodd")
    assert (nonzero == evenodd).all()
    assert (nonzero[5, :, 0] == 0).all()


@pytest.mark.parametrize("width", [1e6, 1e10])
def test_huge_round_pen_covers_the_page(width):
    # joins of a pen this wide stay a bounded number of points
    s = tc.Scene(200, 200)
    s.add_path([(i % 200, (i * 7) % 200) for i in range(20000)], stroke_color=BLACK, stroke_width=width,
               join="round", cap="round")
    assert (render(s, dpi=200)[..., 0] == 0).all()


# 0.9999 ** 2000 is about 0.82: the nested opacities multiply (rounding once), so the square stays visible.
@pytest.mark.parametrize("depth, opacity, clip", [(100_000, 1.0, None), (2000, 0.9999, (1, 1, 38, 38))])
def test_deeply_nested_groups(depth, opacity, clip):
    s = tc.Scene(40, 40)
    for _ in range(depth):
        s.begin_group(1, 0, 0, 1, 0, 0, opacity=opacity, clip=clip)
    s.add_path([(0, 0), (40, 0), (40, 40), (0, 40)], fill_color=BLACK, close=True)
    for _ in range(depth):
        s.end_group()
    px = render(s)
    assert px[20, 20, 3] == 255 and px[20, 20, 0] < 255
    assert (px[0, 0] == 255).all() if clip else px[0, 0, 0] == 0


@pytest.mark.parametrize("width, height", [(3, 5_000_000), (5_000_000, 3)])
def test_very_long_rasters_are_drawn_to_their_far_end(width, height):
    # beyond the rasteriser's fixed-point range on one side: drawn tile by tile
    s = tc.Scene(width, height)
    s.add_path([(0, 0), (width, 0), (width, height), (0, height)], fill_color=BLACK, close=True)
    if width > height:
        s.add_path([(-5, 1.5), (width + 5, 1.5)], stroke_color=RED, stroke_width=1)
    else:
        s.add_path([(1.5, -5), (1.5, height + 5)], stroke_color=RED, stroke_width=1)
    px = render(s)
    middle = px[1] if width > height else px[:, 1]
    assert (middle == (255, 0, 0, 255)).all()
    assert (px[..., 1] == 0).all() and (px[..., 2] == 0).all()


def test_random_scenes_never_fail():
    rng = random.Random(1234)
    specials = [math.nan, math.inf, -math.inf, 1e300, -1e300, 1e30, 0.0, -0.0, 5e-324]

    def num():
        return rng.choice(specials) if rng.random() < 0.15 else rng.uniform(-50, 150)

    for case in range(60):
        s = tc.Scene(rng.choice([100, 0, -3, 57.3, math.nan]), rng.choice([80, 1, 33.3]))
        for _ in range(rng.randint(1, 6)):
            kind = rng.random()
            if kind < 0.4:
                s.add_path([(num(), num()) for _ in range(rng.randint(0, 30))],
                           stroke_color=(10, 20, 30, rng.randint(0, 255)) if rng.random() < 0.7 else None,
                           stroke_width=num(), fill_color=(200, 10, 10, rng.randint(0, 255)) if rng.random() < 0.5 else None,
                           close=rng.random() < 0.5, dash=[num() for _ in range(rng.randint(0, 5))] or None,
                           cap=rng.choice(["butt", "round", "square"]), join=rng.choice(["miter", "round", "bevel"]),
                           fill_rule=rng.choice(["nonzero", "evenodd"]))
            elif kind < 0.6:
                w, h = rng.randint(0, 5), rng.randint(0, 5)
                n = w * h * 4 + rng.choice([0, 0, 1, -1])
                s.add_image(bytes(rng.randrange(256) for _ in range(max(n, 0))), w, h, num(), num(), num(), num(),
                            flip_x=rng.random() < 0.5)
            elif kind < 0.8:
                s.begin_group(*(num() for _ in range(6)),
                              clip=(num(), num(), num(), num()) if rng.random() < 0.5 else None,
                              opacity=num() / 100, clip_circle=(num(), num(), num()) if rng.random() < 0.3 else None)
            elif kind < 0.9:
                s.end_group()
            else:
                n = rng.randint(0, 10)
                s.add_markers_xform([num() for _ in range(n)], [num() for _ in range(n)], 1, 0, 1, 0,
                                    rng.choice(["o", "s", "^", "+", "x", "D"]), num(), (0, 0, 0, 255),
                                    edge_color=RED if rng.random() < 0.5 else None, edge_width=num())
        dense = case % 4 == 0  # busy enough to be drawn in parallel bands at 500 dpi
        if dense:
            x, y, walk = 50.0, 40.0, []
            for _ in range(4000):
                x, y = x + rng.uniform(-8, 8), y + rng.uniform(-8, 8)
                walk.append((x, y))
            s.add_path(walk, stroke_color=BLACK, stroke_width=rng.choice([0.5, 3, num()]),
                       dash=rng.choice([None, [3, 1], [num(), num()]]), join=rng.choice(["miter", "round", "bevel"]),
                       fill_color=(0, 200, 0, 100) if rng.random() < 0.5 else None)
        while rng.random() < 0.7:
            s.end_group()
        for transparent in (False, True):
            data = s.to_png(dpi=500 if dense else rng.choice([72, 150, 0]), transparent=transparent)
            pixels(data)


def dense_drawing(kind, dy):
    """20,000 random segments over 600 x 600 px, moved down by dy rows: the
    raster is cut into tiles of rows at rows that do not move with the
    drawing. The wide kind: 3,000 segments over 9,000 x 600 px."""
    rng = random.Random(5)
    width, count = (9000, 3000) if kind == "wide" else (600, 20_000)
    pts = [(rng.uniform(0, width), rng.uniform(0, 600)) for _ in range(count)]
    s = tc.Scene(width, 700)
    s.begin_group(1, 0, 0, 1, 0, dy)
    if kind in ("stroke", "wide"):
        s.add_path(pts, stroke_color=(20, 60, 200, 160), stroke_width=1.5)
    else:
        s.add_path(pts, fill_color=(200, 30, 30, 120), fill_rule="evenodd", close=True)
    s.end_group()
    return render(s)[dy:dy + 600].astype(int)


@pytest.mark.parametrize("kind", ["stroke", "fill", "wide"])
def test_where_tiles_are_cut_leaves_no_trace(kind):
    # Moved by a whole number of rows, a drawing keeps its pixels, up to the
    # rasteriser's rounding where its geometry is cut at other rows: no row
    # drawn twice or left out where tiles meet (a row drawn twice is 59-60
    # levels off). An edge cut at a tile's edge is walked afresh from the
    # rounded cut, 1/256 px off its own walk at most, in every row after it;
    # where hundreds of such edges meet on one pixel of the even-odd fill
    # that sums to 5 levels.
    still = dense_drawing(kind, 0)
    assert (still[..., :3] != 255).any(axis=-1).mean() > 0.5
    for dy in (13, 45):
        diff = np.abs(dense_drawing(kind, dy) - still)
        assert diff.max() <= 5, (dy, diff.max(), np.argwhere(diff.max(axis=-1) > 5)[:5])


def star_page(width, rule, dense):
    """A five-pointed star across a page `width` x 200 px, its top tip above
    the page. Dense: the same contour goes from that tip, above the page, to a
    closed zig-zag of 40,000 points left of the page and back; it adds no
    coverage, but makes the draw of every tile dense."""
    star = []
    for k in range(10):
        a = math.pi / 2 + k * math.pi / 5
        rad = 140 if k % 2 == 0 else 55
        star.append((width / 2 + (width / 2 - 100) / 140 * rad * math.cos(a), 100 - rad * math.sin(a)))
    pts = star
    if dense:
        zigzag = [(-50 - 40 * (i % 2), 5 + (i * 0.37) % 190) for i in range(40_000)]
        pts = [star[0], (-70, -40)] + zigzag + [(-70, -40)] + star
    s = tc.Scene(width, 200)
    s.add_path(pts, fill_color=BLACK, close=True, fill_rule=rule)
    return render(s)


@pytest.mark.parametrize("rule", ["nonzero", "evenodd"])
@pytest.mark.parametrize("width", [9000, 17000])
def test_a_dense_draw_gives_the_pixels_of_a_sparse_one_at_any_width(width, rule):
    # Dense draws are summed per pixel (in windows of the columns on a page
    # this wide), sparse ones from their sorted cells: the same coverage. Cut
    # into pieces of rows instead, the dense star differed in 350 pixels.
    alone, dense = star_page(width, rule, False), star_page(width, rule, True)
    assert ink(alone).sum() > 500_000
    assert (alone == dense).all(), np.argwhere((alone != dense).any(axis=-1))[:5]


@pytest.mark.parametrize("times", [32_768, 65_536, 65_537])
@pytest.mark.parametrize("rule", ["nonzero", "evenodd"])
def test_a_contour_traced_over_and_over_keeps_its_winding(times, rule):
    # 32,768 windings make a cover of 2^32 / 2^9: summed in 32 bits it
    # wrapped to nothing and the square stayed white. The right edge runs
    # through the middle of column 30, whose area passes 2^31 as well.
    s = tc.Scene(40, 40)
    s.add_path([(10, 10), (30.5, 10), (30.5, 30), (10, 30)] * times, fill_color=BLACK, close=True, fill_rule=rule)
    px = render(s)
    painted = rule == "nonzero" or times % 2 == 1
    assert (px[11:29, 11:30, 0] == (0 if painted else 255)).all()
    # half covered: under the even-odd rule as by one winding
    assert (px[11:29, 30, 0] == (0 if rule == "nonzero" else 127 if painted else 255)).all(), px[11:29, 30, 0]
    assert (px[:9, :, 0] == 255).all() and (px[31:, :, 0] == 255).all() and (px[:, 31:, 0] == 255).all()


def test_thousands_of_points_within_a_pixel_under_a_wide_translucent_pen():
    # Their sums within one pixel passed the range of 32-bit integers (an
    # overflow the sanitizers report).
    rnd = random.Random(2)
    pts = [(30 + rnd.random() * 0.01, 30 + rnd.random() * 0.01) for _ in range(20000)]
    s = tc.Scene(2949.48, 20)
    s.begin_group(0, 1, -1, 0, 100, 0)
    s.add_path(pts, stroke_color=(0, 0, 0, 128), stroke_width=4000, close=True, join="round", cap="round")
    s.end_group()
    px = render(s, dpi=200)
    # a disc of radius 2000 pt about (70, 30) pt, painted once
    assert (px[:, :5000, 0] == 127).all() and (px[:, 6000:, 0] == 255).all()


@pytest.mark.parametrize("length", [0.001, 0.5])
def test_round_caps_of_a_huge_pen_follow_their_disc(length):
    # The round end of a pen of radius 2,000 px crosses the page at x = 150:
    # every pixel within a tenth of a pixel of the exact coverage. Drawn as a
    # whole disc over the segment's outline, the rim was covered twice over
    # (128 and 64 levels off).
    r, cx, cy = 2000.0, 150 - 2000.0, 150.0
    s = tc.Scene(300, 300)
    s.add_path([(cx - length, cy), (cx, cy)], stroke_color=BLACK, stroke_width=2 * r, cap="round")
    ours = 255 - render(s)[..., 0].astype(float)
    # The exact coverage of each pixel: the page lies right of the cap's
    # centre, where the pen reaches x = cx + sqrt(r^2 - (y - cy)^2).
    exact = np.empty((300, 300))
    columns = np.arange(300)
    for row in range(300):
        y = row + (np.arange(256) + 0.5) / 256
        reach = cx + np.sqrt(r * r - (y - cy) ** 2)
        exact[row] = np.clip(reach[:, None] - columns[None, :], 0, 1).mean(axis=0) * 255
    assert np.abs(ours - exact).max() <= 26


@pytest.mark.parametrize("join", ["miter", "round"])
def test_a_closed_stroke_is_the_same_whichever_point_it_starts_at(join):
    # A tile strokes the runs of segments that come near its rows; the run
    # through a closed outline's first point goes on across the seam.
    ring = [(300 + 250 * math.cos(2 * math.pi * k / 90), 300 + 200 * math.sin(2 * math.pi * k / 90)) for k in range(90)]

    def draw(start):
        s = tc.Scene(600, 600)
        s.add_path(ring[start:] + ring[:start], stroke_color=BLACK, stroke_width=4, close=True, join=join)
        return render(s)

    first = draw(0)
    assert ink(first).sum() > 5000
    for start in (1, 23, 60):
        assert (draw(start) == first).all(), start


@pytest.mark.parametrize("times", [16_000, 16_384, 16_700, 16_775, 17_000, 17_408, 20_000, 20_480])
def test_a_translucent_square_traced_over_and_over_within_a_pixel_is_painted_once(times):
    # Every segment adds to the one cell the rasteriser carries through the
    # pixel; its area passes the range of 32-bit sums after some 16,640
    # traces. Between the cell's hand-ons (every 1,024 traces) only the last
    # one, as the draw ends, passes it: the pixel was then painted from the
    # wrapped sums and painted again from exact ones. A translucent paint
    # shows twice apart from once.
    s = tc.Scene(20, 10)
    x0, y0, x1, y1 = 10.002, 5.002, 10.996, 5.996
    s.add_path([(x0, y0), (x1, y0), (x1, y1), (x0, y1)] * times, fill_color=(0, 0, 255, 128), close=True)
    px = render(s).copy()
    assert tuple(px[5, 10]) == (127, 127, 255, 255)
    px[5, 10] = 255
    assert (px == 255).all()


def test_a_dashed_zigzag_whose_dashes_cover_the_page_draws_the_solid_strokes_pixels():
    # 6,000 lines a third of a point apart, each running 500 pt off the page
    # above and below it: dashed on the page (some 360,000 dashes, in runs
    # that every band but the nearest passes over), their gaps covered by the
    # neighbouring lines under a 2 pt pen.
    def page(dash):
        s = tc.Scene(2000, 366)
        s.add_path([(i / 3, -500 if i % 2 else 866) for i in range(6001)], stroke_color=BLACK, stroke_width=2,
                   dash=dash)
        return render(s)

    dashed, solid = page([5.5, 0.7]), page(None)
    assert (dashed == solid).all(), np.argwhere((dashed != solid).any(axis=-1))[:5]
    assert (solid[:, 2:-2, :3] == 0).all()


@pytest.mark.parametrize("cap", ["butt", "square"])
@pytest.mark.parametrize("a, b", [((3.25, 4.5), (17.5, 11.75)), ((16.5, 3.5), (4.25, 13.25)), ((2.5, 8.5), (18.5, 8.5))])
def test_a_lone_segment_is_outlined_as_the_rectangle_of_its_pen(cap, a, b):
    # A stroked subpath of one segment (what nearly every dash is) covers the
    # rectangle of the pen along it, reaching half the width past both ends
    # with square caps: the same pixels as that rectangle filled, but for the
    # rounding of its corners to 32-bit floats in the fill.
    w = 4.0
    (ax, ay), (bx, by) = a, b
    length = math.hypot(bx - ax, by - ay)
    ux, uy = (bx - ax) / length * w / 2, (by - ay) / length * w / 2
    ex, ey = (ux, uy) if cap == "square" else (0, 0)
    rect = [(ax - ex + uy, ay - ey - ux), (bx + ex + uy, by + ey - ux), (bx + ex - uy, by + ey + ux),
            (ax - ex - uy, ay - ey + ux)]
    stroked, filled = tc.Scene(20, 16), tc.Scene(20, 16)
    stroked.add_path([a, b], stroke_color=BLACK, stroke_width=w, cap=cap)
    filled.add_path(rect, fill_color=BLACK, close=True)
    got, want = render(stroked).astype(int), render(filled).astype(int)
    assert ink(render(stroked)).sum() > 20
    assert np.abs(got - want).max() <= 2
