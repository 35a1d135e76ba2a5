"""The PNG and the PDF of one scene, drawn by poppler and mupdf, agree pixel
by pixel where geometry that reaches far off the page, or a pen far wider
than the page, shows on it: around the vertices of strokes cut far away
(every join and cap, widths 1 to 40), along a line through the page whose
ends lie 1e4 to 1e12 away, and along the edge of a round cap many times the
page's size. A fault there (a join drawn as two caps, a line moved by the
rounding of its far ends, a faceted arc) turns whole pixels from ink to paper;
anti-aliasing differences between rasterisers only shade edge pixels."""
import numpy as np
import pytest

import _tessivor_core as tc
from pdf_engines import mupdf, poppler
from png_util import pixels

BLACK = (0, 0, 0, 255)
DPI = 72  # one pixel per point
ENGINES = {"poppler": poppler, "mupdf": mupdf}


def drawings(tmp_path, scene):
    """The PNG and each engine's drawing of the PDF, as gray levels."""
    ours = pixels(scene.to_png(dpi=DPI))[..., :3].astype(int).mean(axis=2)
    path = tmp_path / "scene.pdf"
    path.write_bytes(scene.to_pdf())
    out = {}
    for name, draw in ENGINES.items():
        theirs = draw(path, DPI).mean(axis=2)
        h, w = min(ours.shape[0], theirs.shape[0]), min(ours.shape[1], theirs.shape[1])
        out[name] = (ours[:h, :w], theirs[:h, :w])
    return out


def flipped(ours, theirs, x0, y0, x1, y1):
    """Pixels of the window [x0, x1) x [y0, y1) that one side inks and the
    other leaves as paper: more than half the contrast apart."""
    return int((np.abs(ours[y0:y1, x0:x1] - theirs[y0:y1, x0:x1]) > 128).sum())


def window(x, y, r):
    return (max(int(x - r), 0), max(int(y - r), 0), int(x + r), int(y + r))


# Engines place an edge pixel on either side of a half-covered pixel, so a
# few pixels may flip along an edge: at most 2 in any window of this table
# with poppler 22.12 and mupdf 1.21, with room for other releases. The faults
# flipped 12 to 7,000 (a join drawn as two caps, the far line, faceted arcs).
FLIP_MARGIN = 6


@pytest.mark.parametrize("far", [1e7, 1e12])
@pytest.mark.parametrize("join", ["miter", "round", "bevel"])
@pytest.mark.parametrize("width", [1, 8, 40])
def test_closed_strokes_cut_far_away_keep_their_joins(tmp_path, width, join, far):
    # The subpath starts at a vertex on the page and leaves it towards a
    # vertex far away: both on-page vertices are joins.
    s = tc.Scene(200, 200)
    s.add_path([(60, 60), (160, 60), (60 + far, 60 + far)], close=True, stroke_color=BLACK, stroke_width=width,
               join=join)
    for engine, (ours, theirs) in drawings(tmp_path, s).items():
        assert (ours < 128).sum() > 100 * width
        for x, y in [(60, 60), (160, 60)]:
            assert flipped(ours, theirs, *window(x, y, width * 2 + 6)) <= FLIP_MARGIN, (engine, x, y)


@pytest.mark.parametrize("far", [1e7, 1e12])
@pytest.mark.parametrize("cap", ["butt", "round", "square"])
@pytest.mark.parametrize("join", ["miter", "round", "bevel"])
@pytest.mark.parametrize("width", [1, 8, 40])
def test_open_strokes_cut_far_away_keep_their_caps_and_joins(tmp_path, width, join, cap, far):
    # A cap and a join on the page, the rest far off; dashed beside it.
    s = tc.Scene(240, 200)
    s.add_path([(40, 150), (110, 60), (110 + far, 60 - far / 3)], stroke_color=BLACK, stroke_width=width, join=join,
               cap=cap)
    # (Counted on the page, the dashes are drawn: at least 2 wide, so that
    # their ends lie on whole pixels, and the corner not where a dash ends,
    # where each reader's rounding decides whether a join is drawn.)
    s.add_path([(-far, 180), (201, 180), (201, -far)], stroke_color=BLACK, stroke_width=min(max(width, 2), 8),
               join=join, cap=cap, dash=[13, 7])
    for engine, (ours, theirs) in drawings(tmp_path, s).items():
        assert (ours < 128).sum() > 100 * width
        for x, y in [(40, 150), (110, 60), (201, 180)]:
            assert flipped(ours, theirs, *window(x, y, width * 2 + 6)) <= FLIP_MARGIN, (engine, x, y)
        # the dashes in step along the whole horizontal run
        assert flipped(ours, theirs, 0, 170, 190, 190) <= FLIP_MARGIN, engine


@pytest.mark.parametrize("reach", [1e4, 1e6, 1e9, 1e12])
def test_a_line_through_the_page_with_far_ends_lies_where_it_is(tmp_path, reach):
    s = tc.Scene(200, 100)
    s.add_path([(-reach, -reach / 2 + 50), (reach, reach / 2 + 50)], stroke_color=BLACK, stroke_width=3)
    for engine, (ours, theirs) in drawings(tmp_path, s).items():
        assert (ours < 128).sum() > 250
        assert flipped(ours, theirs, 0, 0, 200, 100) <= FLIP_MARGIN, engine


@pytest.mark.parametrize("shape", ["cap", "join"])
@pytest.mark.parametrize("radius", [300, 2_000, 20_100])
def test_large_round_caps_and_joins_follow_their_circle(tmp_path, radius, shape):
    # The round end of a stroke (a cap, or the join where it turns) of
    # the given radius about (150 - radius, 150): its edge crosses the page
    # at x = 150.
    s = tc.Scene(300, 300)
    r = radius
    if shape == "cap":
        s.add_path([(150 - r, 150), (-3 * r, 150)], stroke_color=BLACK, stroke_width=2 * r, cap="round")
    else:
        # a right angle (poppler draws the round join of a sharper turn
        # coarsely itself)
        s.add_path([(150 - 4 * r, 150 - 3 * r), (150 - r, 150), (150 - 4 * r, 150 + 3 * r)], stroke_color=BLACK,
                   stroke_width=2 * r, join="round")
    for engine, (ours, theirs) in drawings(tmp_path, s).items():
        assert 30_000 < (ours < 128).sum() < 50_000
        assert flipped(ours, theirs, 0, 0, 300, 300) <= FLIP_MARGIN, engine


@pytest.mark.parametrize("gap", [0.0005, 0.0015, 6])
@pytest.mark.parametrize("cap", ["round", "square"])
def test_zero_length_dashes_show_their_caps_alike_everywhere(tmp_path, cap, gap):
    # Dashes of length 0 a tiny gap apart draw a line with caps at its ends;
    # a wide gap makes dots.
    s = tc.Scene(120, 60)
    s.add_path([(10, 20), (110, 20)], stroke_color=BLACK, stroke_width=8, dash=[0, gap], cap=cap)
    s.add_path([(10, 45), (110, 40)], stroke_color=BLACK, stroke_width=6, dash=[0, gap, 4, 3], cap=cap)
    for engine, (ours, theirs) in drawings(tmp_path, s).items():
        assert (ours < 128).sum() > 150
        # poppler's square dots on the slanted line flip 7 pixels of their
        # edges; the fault (nothing drawn for the dots) flipped about 650
        assert flipped(ours, theirs, 0, 0, 120, 60) <= 2 * FLIP_MARGIN, engine
    # The SVG states the pattern the PDF does.
    svg = s.to_svg()
    if gap < 0.002:  # the dot joins the dash after it, or the line is solid
        joined = float(np.float32(4) + np.float32(gap))  # as the 32-bit entries add up
        assert svg.count("stroke-dasharray") == 1 and f'stroke-dasharray="{joined:.3f},3.000"' in svg
    else:
        assert 'stroke-dasharray="0.001,5.999"' in svg and 'stroke-dasharray="0.001,5.999,4.000,3.000"' in svg
