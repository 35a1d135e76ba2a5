"""The Scene's data methods, seen through the SVG export, and float-array arguments."""
import array
import re
import xml.etree.ElementTree as ET

import numpy as np
import pytest

import _tessivor_core as tc

SVG = "{http://www.w3.org/2000/svg}"
BLACK = (0, 0, 0, 255)


def paths(scene):
    root = ET.fromstring(scene.to_svg())
    return [p.get("d") for p in root.iter(SVG + "path") if p.get("id") is None]


def line_d(xs, ys, **kw):
    s = tc.Scene(100, 100)
    s.add_line_xform(xs, ys, 1, 0, 1, 0, BLACK, **kw)
    (d,) = paths(s)
    return d


VALUES = [0.5, 1.25, 2.0, 3.75]


@pytest.mark.parametrize("make", [
    lambda v: np.array(v, dtype=np.float64),
    lambda v: np.array(v, dtype=np.float32),
    lambda v: np.array(v, dtype=">f8"),
    lambda v: np.repeat(np.array(v), 2)[::2],
    lambda v: np.array(v).reshape(-1, 1)[:, 0],
    lambda v: list(v),
    lambda v: tuple(v),
    lambda v: array.array("d", v),
    lambda v: array.array("f", v),
], ids=["float64", "float32", "big-endian", "strided", "column-view", "list", "tuple", "array-d", "array-f"])
def test_float_arrays_give_the_same_values(make):
    want = line_d(VALUES, VALUES, simplify=False)
    assert line_d(make(VALUES), make(VALUES), simplify=False) == want


def test_float_array_fallbacks_and_refusals():
    assert line_d(range(4), range(4), simplify=False) == "M0.000 0.000 L1.000 1.000 L2.000 2.000 L3.000 3.000"
    assert line_d(b"\x01\x02", b"\x03\x04", simplify=False) == "M1.000 3.000 L2.000 4.000"
    s = tc.Scene(10, 10)
    with pytest.raises(TypeError) as info:
        s.add_line_xform(np.zeros((3, 2)), [0, 1, 2], 1, 0, 1, 0, BLACK)
    assert str(info.value).startswith("argument 'xs': ")
    with pytest.raises(TypeError, match="argument 'ys': 'dict' object is not an instance of 'Sequence'"):
        s.add_line_xform([0], {}, 1, 0, 1, 0, BLACK)
    with pytest.raises(TypeError, match="argument 'xs': must be real number, not str"):
        s.add_line_xform([0, "a"], [0, 1], 1, 0, 1, 0, BLACK)


def test_line_runs_split_at_gaps_and_through_scales():
    nan = float("nan")
    assert line_d([0, 1, nan, 3, 4], [0, 1, 2, 3, 4]) == "M0.000 0.000 L1.000 1.000 M3.000 3.000 L4.000 4.000"
    assert line_d([nan, 5, nan], [0, 5, 0]) == "M5.000 5.000"
    assert line_d([0, 1, 2, 3], [0, 0, 0, 0]) == "M0.000 0.000 L3.000 0.000"
    assert line_d([0, 1, 2, 3], [0, 0, 0, 0], simplify_threshold=0) == \
        "M0.000 0.000 L1.000 0.000 L2.000 0.000 L3.000 0.000"
    # log x: points with x <= 0 break the line; affine mapping applies after the scale
    s = tc.Scene(100, 100)
    s.add_line_xform([-1, 1, 10, 0, 100], [1, 2, 3, 4, 5], 10, 5, -1, 50, BLACK, x_scale="log")
    assert paths(s) == ["M5.000 48.000 L15.000 47.000 M25.000 45.000"]


def test_band_polygon():
    s = tc.Scene(100, 100)
    s.add_band_xform([0], [0], [1], 1, 0, 1, 0, BLACK)
    s.add_band_xform([0, 1], [5, 6], [float("nan")] * 2, 1, 0, 1, 0, BLACK)
    assert paths(s) == []
    s.add_band_xform([0, 1], [10, 11], [20, 21], 1, 0, 1, 0, (0, 0, 255, 128), swap_axes=True)
    assert paths(s) == ["M10.000 0.000 L11.000 1.000 L21.000 1.000 L20.000 0.000 Z"]


def test_markers_share_one_template():
    s = tc.Scene(100, 100)
    s.add_markers_xform([1, 2, float("inf")], [3, 4, 5], 1, 0, 1, 0, "^", 10, (0, 0, 255, 255))
    svg = s.to_svg()
    assert '<path id="m0" d="M0.000 -5.000 L4.750 4.000 L-4.750 4.000 Z"/>' in svg
    assert re.findall(r'<use xlink:href="#m0" x="([^"]+)" y="([^"]+)"/>', svg) == [("1.000", "3.000"),
                                                                                   ("2.000", "4.000")]


def test_colormapped_image_rows_and_flips():
    from PIL import Image
    import base64
    import io

    lut = bytes(v for i in range(256) for v in (i, 0, 255 - i, 255))

    def pixels(**kw):
        s = tc.Scene(2, 2)
        s.add_colormapped_image([0, 1, 2, 3], 2, 2, 0, 3, lut, False, 0, 0, 2, 2, **kw)
        data = re.search(r'base64,([^"]+)"', s.to_svg(dpi=72)).group(1)
        img = Image.open(io.BytesIO(base64.b64decode(data))).convert("RGBA")
        return [img.getpixel((x, y))[0] for y in range(img.height) for x in range(img.width)]

    assert pixels() == [170, 255, 0, 85]            # data row 1 on top
    assert pixels(flip_x=True) == [255, 170, 85, 0]  # and the columns mirrored


# Simplification of dense lines: no excursion may vanish from the drawn path.

def line_points(xs, ys, by=200, **kw):
    """The points of a line drawn on a 900 x 400 pt page with y upwards from `by`, as the SVG gives them."""
    s = tc.Scene(900, 400)
    s.add_line_xform(xs, ys, 1, 0, -1, by, BLACK, **kw)
    (d,) = paths(s)
    return np.array(re.findall(r"[ML](\S+) (\S+)", d), dtype=float), s


def distances_to_line(pts, line):
    """Each input point's distance from the drawn line. The drawn points are
    input points in order; a point is measured against the segments near the
    stretch of input it falls in (a kept extreme lies at most two kept points
    before the end of its stretch), which bounds its distance from the whole line."""
    idx, i = [], 0
    xs, ys = pts[:, 0].tolist(), pts[:, 1].tolist()
    for kx, ky in line.tolist():  # SVG coordinates have 3 decimals
        while abs(xs[i] - kx) > 6e-4 or abs(ys[i] - ky) > 6e-4:
            i += 1
        idx.append(i)
    seg = np.clip(np.searchsorted(idx, np.arange(len(pts)), side="right") - 1, 0, len(line) - 2)
    best = np.full(len(pts), np.inf)
    for off in range(-2, 3):
        k = np.clip(seg + off, 0, len(line) - 2)
        a, ab = line[k], line[k + 1] - line[k]
        ap = pts - a
        t = np.clip((ap * ab).sum(1) / np.maximum((ab * ab).sum(1), 1e-300), 0, 1)
        best = np.minimum(best, np.hypot(*(ap - t[:, None] * ab).T))
    return best


@pytest.mark.parametrize("n", [1_000, 5_000, 20_000, 200_000])
@pytest.mark.parametrize("up, x0", [(1, 450), (-1, 525)], ids=["up-where-rising", "down-where-falling"])
def test_a_one_sample_spike_is_drawn_at_every_density(n, up, x0):
    # A sine of +-6 pt and 150 pt period; the spike goes the way the sine goes.
    xs = np.linspace(0, 900, n)
    ys = 6 * np.sin(xs * (2 * np.pi / 150))
    i = n * x0 // 900 + 7
    ys[i] += up * 50
    line, s = line_points(xs, ys)
    assert np.abs(line - (xs[i], 200 - ys[i])).max(axis=1).min() < 1e-3
    if n == 200_000:
        # The raster shows it too: the spike's tip, 44 pt beyond the sine, is inked.
        from PIL import Image
        import io
        img = Image.open(io.BytesIO(s.to_png(dpi=72))).convert("L")
        row = [img.getpixel((x, round(200 - ys[i] + up * 1.5))) for x in range(x0 - 4, x0 + 5)]
        assert max(row) == 255 and min(row) < 128  # black on white


def noisy_walk(n, seed, two_d=False):
    """A random walk 300 pt high over 900 pt (or in two dimensions, 10 pt
    across), 0.1 % of its samples thrown 10-60 pt off."""
    rng = np.random.default_rng(seed)
    span = 10 if two_d else 300
    ys = np.cumsum(rng.normal(size=n))
    ys = (ys - ys.min()) / np.ptp(ys) * span - span / 2
    if two_d:
        xs = np.cumsum(rng.normal(size=n))
        xs = (xs - xs.min()) / np.ptp(xs) * span + 450
    else:
        xs = np.linspace(0, 900, n)
    out = rng.choice(n, n // 1000, replace=False)
    ys[out] += rng.choice([-1, 1], len(out)) * rng.uniform(10, 60, len(out))
    return xs, ys


@pytest.mark.parametrize("n, two_d, threshold", [
    (200_000, False, 0.1),
    (200_000, False, 1.0),
    (50_000, True, 0.1),
], ids=["walk", "walk-coarse", "walk-2d"])
def test_every_point_stays_near_the_drawn_line(n, two_d, threshold):
    xs, ys = noisy_walk(n, seed=5, two_d=two_d)
    line, _ = line_points(xs, ys, simplify_threshold=threshold)
    assert len(line) < n / 3  # still simplified
    dist = distances_to_line(np.column_stack([xs, 200 - ys]), line)
    assert dist.max() <= 2 * threshold


def test_a_smooth_line_keeps_its_path_short():
    xs = np.linspace(0, 900, 1_000_000)
    line, _ = line_points(xs, 150 * np.sin(xs * (2 * np.pi / 300)))
    assert len(line) <= 20_000
