"""The Scene's data methods as rendered: a colormapped image drawn at one pixel per
data point shows the lookup table's colours exactly."""
import numpy as np
import pytest

import _tessivor_core as tc
from png_util import pixels


def lut_and_indices(w, h, rng):
    """A table of 256 distinct opaque colours and a field of values 0..255 that map to those indices."""
    table = rng.choice(256 ** 3, 256, replace=False)
    lut = np.zeros((256, 4), np.uint8)
    lut[:, 0], lut[:, 1], lut[:, 2], lut[:, 3] = table >> 16, (table >> 8) & 255, table & 255, 255
    idx = rng.integers(0, 256, (h, w))
    return lut, idx


@pytest.mark.parametrize("origin_upper, flip_x", [(True, False), (False, False), (False, True)])
def test_colormapped_image_at_one_pixel_per_point_shows_the_table_exactly(origin_upper, flip_x):
    rng = np.random.default_rng(5)
    w, h = 120, 80
    lut, idx = lut_and_indices(w, h, rng)
    values = idx.astype(float)
    values[3, 4] = np.nan  # no colour: the page shows through
    s = tc.Scene(140, 100)
    s.add_colormapped_image(values.ravel(), w, h, 0.0, 255.0, lut.tobytes(), origin_upper, 10, 7, w, h,
                            flip_x=flip_x)
    px = pixels(s.to_png(dpi=72, transparent=True))[7:7 + h, 10:10 + w]
    # the data grid as it should appear on the page
    expected = lut[idx]
    expected[3, 4] = 0
    if not origin_upper:
        expected = expected[::-1]
    if flip_x:
        expected = expected[:, ::-1]
    assert np.array_equal(px, expected)


def test_colormapped_image_inside_a_banded_render_keeps_its_colours():
    """Bands draw the one image prepared for all of them: every pixel still shows its table entry."""
    rng = np.random.default_rng(6)
    w, h = 600, 500
    lut, idx = lut_and_indices(w, h, rng)
    s = tc.Scene(w, h)
    s.add_path([(-10, -1e6), (-10, 1e6)], stroke_color=(0, 0, 0, 255))  # off the page; makes the render banded
    s.add_colormapped_image(idx.astype(float).ravel(), w, h, 0.0, 255.0, lut.tobytes(), True, 0, 0, w, h)
    px = pixels(s.to_png(dpi=72))
    assert np.array_equal(px, lut[idx])


@pytest.mark.parametrize("origin_upper, flip_x", [(True, True), (False, False), (False, True)])
def test_colormapped_image_of_many_row_blocks_maps_every_value_through_the_norm(origin_upper, flip_x):
    """Rows are mapped in blocks: a grid of several blocks, with missing values and a log norm, gives every
    pixel the entry numpy computes, in the mirrored order."""
    rng = np.random.default_rng(8)
    w, h = 301, 467
    lut, _ = lut_and_indices(w, h, rng)
    values = 10 ** rng.uniform(-1, 3, (h, w))
    values[rng.random((h, w)) < 0.02] = np.nan
    values[5, :] = -1.0  # outside the log scale's domain
    values[-1, 7] = np.inf
    s = tc.Scene(w, h)
    s.add_colormapped_image(values.ravel(), w, h, 1.0, 100.0, lut.tobytes(), origin_upper, 0, 0, w, h,
                            norm="log", flip_x=flip_x)
    px = pixels(s.to_png(dpi=72, transparent=True))
    with np.errstate(invalid="ignore", divide="ignore"):
        scaled = np.log10(values)
    f = np.clip(scaled / 2.0, 0.0, 1.0)  # log10 of vmin is 0, of vmax 2
    g = f.astype(np.float32)
    idx = np.floor((g * np.float32(255)).astype(np.float64) + 0.5)
    expected = lut[np.nan_to_num(idx).astype(int)]
    expected[~np.isfinite(scaled)] = 0
    if not origin_upper:
        expected = expected[::-1]
    if flip_x:
        expected = expected[:, ::-1]
    assert np.array_equal(px, expected)
