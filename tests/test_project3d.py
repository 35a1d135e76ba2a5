"""The 3D camera: vertex projection and the projected unit cube."""
import itertools
import math

import numpy as np
import pytest

import _tessivor_core as tc

NAN = float("nan")
CORNERS = np.array(list(itertools.product((-0.5, 0.5), repeat=3)))


def basis(elev, azim):
    """Closed form of the camera for a non-vertical view."""
    e, a = math.radians(elev), math.radians(azim)
    w = np.array([math.cos(e) * math.cos(a), math.cos(e) * math.sin(a), math.sin(e)])
    u = np.array([-math.sin(a), math.cos(a), 0.0])
    return w, u, np.cross(w, u)


@pytest.mark.parametrize("elev, azim, want", [
    (0, 0, (-0.5, 0.5, -0.5, 0.5)),
    (0, 90, (-0.5, 0.5, -0.5, 0.5)),
    (0, 45, (-math.sqrt(0.5), math.sqrt(0.5), -0.5, 0.5)),
])
def test_cube_bbox_examples(elev, azim, want):
    assert tc.cube_screen_bbox(elev, azim) == pytest.approx(want, abs=1e-15)


@pytest.mark.parametrize("elev, azim", [(30, -60), (10, 20), (-45, 200), (60, 135), (89, 5), (-120, 33)])
def test_cube_bbox_closed_form(elev, azim):
    _, u, v = basis(elev, azim)
    sx, sy = CORNERS @ u, CORNERS @ v
    assert tc.cube_screen_bbox(elev, azim) == pytest.approx((sx.min(), sx.max(), sy.min(), sy.max()), abs=1e-14)


@pytest.mark.parametrize("elev", [90, -90, 450])
@pytest.mark.parametrize("azim", [0, 37, 90, 180, -123])
def test_vertical_view_falls_back_to_x_as_screen_right(elev, azim):
    assert tc.cube_screen_bbox(elev, azim) == pytest.approx((-0.5, 0.5, -0.5, 0.5), abs=1e-12)
    # Screen right is +x whatever the azimuth: the point at x max lands right of centre.
    dx, _, _ = tc.project3d([1.0], [0.5], [0.5], elev, azim, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 1)
    assert dx[0] == pytest.approx(0.5)


@pytest.mark.parametrize("elev, azim", [(NAN, 0), (0, NAN), (NAN, NAN), (math.inf, 10)])
def test_nan_angles_keep_only_screen_right(elev, azim):
    assert tc.cube_screen_bbox(elev, azim) == (-0.5, 0.5, 0.0, 0.0)
    dx, dy, depth = tc.project3d([1.0], [1.0], [1.0], elev, azim, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 1)
    assert (dx, dy, depth) == ([0.5], [0.0], [0.0])


def test_projection_closed_form():
    rng = np.random.default_rng(3)
    xs, ys, zs = rng.uniform(-10, 10, (3, 200))
    elev, azim = 25.0, -70.0
    xmin, xspan, ymin, yspan, zmin, zspan = -10, 20, -5, 10, 0, 4
    ccx, ccy, scx, scy, scale = 300.0, 200.0, 0.1, -0.2, 150.0
    dx, dy, depth = tc.project3d(xs, ys, zs, elev, azim, xmin, xspan, ymin, yspan, zmin, zspan, ccx, ccy, scx, scy,
                                 scale)
    w, u, v = basis(elev, azim)
    p = np.stack([(xs - xmin) / xspan - 0.5, (ys - ymin) / yspan - 0.5, (zs - zmin) / zspan - 0.5], axis=1)
    np.testing.assert_allclose(dx, ccx + scale * (p @ u - scx), rtol=1e-13, atol=1e-11)
    np.testing.assert_allclose(dy, ccy - scale * (p @ v - scy), rtol=1e-13, atol=1e-11)
    np.testing.assert_allclose(depth, p @ w, rtol=1e-13, atol=1e-13)
    assert all(type(x) is float for x in dx + dy + depth)


def test_cube_centre_maps_to_the_device_centre():
    dx, dy, depth = tc.project3d([3.0], [-1.0], [12.5], 30, 40, 1, 4, -3, 4, 10, 5, 100, 50, 0.25, 0.5, 8)
    assert (dx[0], dy[0], depth[0]) == pytest.approx((100 - 8 * 0.25, 50 + 8 * 0.5, 0), abs=1e-13)


def test_depth_grows_towards_the_eye():
    # Looking down the x axis from +x: larger x is nearer.
    _, _, depth = tc.project3d([0.0, 1.0], [0.5, 0.5], [0.5, 0.5], 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 1)
    assert depth == [-0.5, 0.5]


def test_lengths_follow_the_shortest_input():
    args = (10, 20, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 1)
    out = tc.project3d([1, 2, 3], (4.0, 5.0), np.arange(5.0), *args)
    assert isinstance(out, tuple) and [len(x) for x in out] == [2, 2, 2]
    assert tc.project3d([], [1.0], [2.0], *args) == ([], [], [])


def test_bad_values_only_spoil_their_own_vertex():
    dx, dy, depth = tc.project3d([0.0, NAN, 1.0], [0.0, 0.0, math.inf], [0.0, 0.0, 0.0], 30, 30, 0, 1, 0, 1, 0, 1,
                                 0, 0, 0, 0, 1)
    assert all(math.isfinite(x) for x in (dx[0], dy[0], depth[0]))
    assert math.isnan(dx[1]) and not math.isfinite(dx[2])


def test_array_kinds_give_the_same_result():
    args = (20, 30, 0, 2, 0, 2, 0, 2, 0, 0, 0, 0, 10)
    base = np.arange(8) / 4  # exact in float32 too
    want = tc.project3d(base.tolist(), base.tolist(), base.tolist(), *args)
    strided = (np.arange(16) / 8)[::2]
    assert tc.project3d(base, base.astype(np.float32), tuple(base), *args) == want
    assert tc.project3d(strided, strided, strided, *args) == want


@pytest.mark.parametrize("call, exc, message", [
    (lambda: tc.project3d("abc", [], [], *(0,) * 13), TypeError, "argument 'xs': Can't extract `str` to `Vec`"),
    (lambda: tc.project3d([], [], [], *(0,) * 12), TypeError,
     "project3d() missing 1 required positional argument: 'scale'"),
    (lambda: tc.cube_screen_bbox(0, "1"), TypeError, "argument 'azim': must be real number, not str"),
    (lambda: tc.cube_screen_bbox(elev=1), TypeError,
     "cube_screen_bbox() missing 1 required positional argument: 'azim'"),
])
def test_conversion_errors(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    assert str(info.value) == message
