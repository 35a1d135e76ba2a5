"""Colour-space conversions of single colours: point values, an independent
oracle on a random sample, non-finite input and argument errors."""
import math
from fractions import Fraction
import warnings

import numpy as np
import pytest

import _tessivor_core as tc

with warnings.catch_warnings():
    warnings.simplefilter("ignore")
    import colour

NAN = float("nan")
INF = float("inf")

RNG = np.random.default_rng(20261212)
SAMPLE = [tuple(int(v) for v in c) for c in RNG.integers(0, 256, size=(300, 3))]


@pytest.mark.parametrize("fn, arg, expected", [
    (tc.srgb_to_linear, (255, 255, 255), (1.0, 1.0, 1.0)),
    (tc.srgb_to_linear, (0, 0, 0), (0.0, 0.0, 0.0)),
    (tc.srgb_to_xyz, (255, 0, 0), (0.4124564, 0.2126729, 0.0193339)),
    (tc.srgb_to_xyz, (255, 255, 255), (0.95047, 1.0, 1.08883)),
    (tc.srgb_to_lab, (0, 0, 0), (0.0, 0.0, 0.0)),
    (tc.srgb_to_oklab, (0, 0, 0), (0.0, 0.0, 0.0)),
    (tc.srgb_to_oklch, (0, 0, 0), (0.0, 0.0, 0.0)),
])
def test_exact_point_values(fn, arg, expected):
    assert fn(arg) == expected


def test_linear_segment_boundary():
    # 10/255 lies on the linear segment, 11/255 on the power segment.
    assert tc.srgb_to_linear((10, 10, 10))[0] == (10 / 255) * 0.07739938080495357
    # one fused multiply-add, computed exactly and rounded once
    y = float(Fraction(11 / 255) * Fraction(0.9478672985781991) + Fraction(0.05213270142180095))
    assert tc.srgb_to_linear((11, 11, 11))[0] == y ** 2.4


def test_white_in_lab_and_oklab():
    L, a, b = tc.srgb_to_lab((255, 255, 255))
    assert L == 100.0
    assert a == pytest.approx(-1.67e-5, rel=1e-2) and b == pytest.approx(6.7e-6, rel=1e-2)
    L, a, b = tc.srgb_to_oklab((255, 255, 255))
    assert L == pytest.approx(0.99999999347, abs=1e-11) and L < 1.0
    assert abs(a) < 1e-9 and 1e-9 < abs(b) < 1e-7


@pytest.mark.parametrize("rgb", SAMPLE[:100])
def test_xyz_and_lab_match_colour_science(rgb):
    # colour-science rounds the sRGB matrix to four digits, so XYZ agrees to
    # about 1e-4; CIELAB of the same XYZ must agree to rounding error.
    lin = colour.cctf_decoding(np.array(rgb) / 255, "sRGB")
    assert tc.srgb_to_linear(rgb) == pytest.approx(lin, abs=1e-12)
    xyz = tc.srgb_to_xyz(rgb)
    assert xyz == pytest.approx(colour.RGB_to_XYZ(lin, "sRGB"), abs=2e-4)
    raw = (0.4124564 * lin[0] + 0.3575761 * lin[1]) + 0.1804375 * lin[2], \
          (0.2126729 * lin[0] + 0.7151522 * lin[1]) + 0.072175 * lin[2], \
          (0.0193339 * lin[0] + 0.119192 * lin[1]) + 0.9503041 * lin[2]
    white_xy = colour.XYZ_to_xy([0.95047, 1.0, 1.08883])
    lab = colour.XYZ_to_Lab(np.array(raw), white_xy)
    assert tc.srgb_to_lab(rgb) == pytest.approx(lab, abs=1e-9)


@pytest.mark.parametrize("rgb", SAMPLE[:100])
def test_oklab_and_oklch_match_colour_science(rgb):
    # colour-science goes through XYZ with its own matrices: agreement to 1e-4
    # catches any wrong coefficient, the exact round trips are tested in C++.
    lin = colour.cctf_decoding(np.array(rgb) / 255, "sRGB")
    lab = colour.XYZ_to_Oklab(colour.RGB_to_XYZ(lin, "sRGB"))
    ours = tc.srgb_to_oklab(rgb)
    assert ours == pytest.approx(lab, abs=2e-4)
    L, C, h = tc.srgb_to_oklch(rgb)
    assert L == ours[0]
    assert C == pytest.approx(math.hypot(ours[1], ours[2]), rel=1e-15)
    assert 0.0 <= h < 360.0
    if C > 1e-3:
        assert math.radians(h) == pytest.approx(math.atan2(ours[2], ours[1]) % (2 * math.pi), abs=1e-12)


@pytest.mark.parametrize("g", [1, 50, 128, 200, 255])
def test_grey_hue_comes_from_the_residual(g):
    L, C, h = tc.srgb_to_oklch((g, g, g))
    assert C < 1e-7
    assert h == pytest.approx(89.9, abs=0.1)


@pytest.mark.parametrize("fn, forward", [
    (tc.linear_to_srgb, tc.srgb_to_linear),
    (tc.xyz_to_srgb, tc.srgb_to_xyz),
    (tc.lab_to_srgb, tc.srgb_to_lab),
    (tc.oklab_to_srgb, tc.srgb_to_oklab),
    (tc.oklch_to_srgb, tc.srgb_to_oklch),
])
def test_round_trips_of_a_sample(fn, forward):
    for rgb in SAMPLE:
        assert fn(forward(rgb)) == rgb


@pytest.mark.parametrize("fn, arg, expected", [
    (tc.linear_to_srgb, (2.0, -1.0, NAN), (255, 0, 0)),
    (tc.linear_to_srgb, (INF, -INF, 0.5), (255, 0, 188)),
    (tc.lab_to_srgb, (100.0, 0.0, 0.0), (255, 255, 255)),
    (tc.oklab_to_srgb, (1.2, 0.5, 0.5), (255, 0, 0)),
    (tc.oklab_to_srgb, (NAN, NAN, NAN), (0, 0, 0)),
    (tc.xyz_to_srgb, (NAN, 0.5, INF), (0, 0, 0)),
])
def test_out_of_gamut_and_non_finite_input_is_clipped(fn, arg, expected):
    assert fn(arg) == expected


def test_oklch_negative_or_nan_chroma_and_hue_wrapping():
    assert tc.oklch_to_srgb((0.7, -0.1, 30.0)) == tc.oklch_to_srgb((0.7, 0.0, 30.0))
    assert tc.oklch_to_srgb((0.7, NAN, 30.0)) == tc.oklch_to_srgb((0.7, 0.0, 30.0))
    assert tc.oklch_to_srgb((0.7, 0.1, -90.0)) == tc.oklch_to_srgb((0.7, 0.1, 270.0))
    assert tc.oklch_to_srgb((0.7, 0.1, 720.0)) == tc.oklch_to_srgb((0.7, 0.1, 0.0))


def test_results_are_int_and_float_tuples():
    rgb = tc.oklab_to_srgb((0.5, 0.0, 0.0))
    assert type(rgb) is tuple and all(type(v) is int for v in rgb)
    lab = tc.srgb_to_lab((1, 2, 3))
    assert type(lab) is tuple and all(type(v) is float for v in lab)


@pytest.mark.parametrize("call, exc, message", [
    (lambda: tc.srgb_to_oklab([1, 2, 3]), TypeError, "argument 'rgb': 'list' object is not an instance of 'tuple'"),
    (lambda: tc.srgb_to_lab((1, 2, 256)), OverflowError, "out of range integral type conversion attempted"),
    (lambda: tc.srgb_to_xyz((1, 2)), ValueError, "expected tuple of length 3, but got tuple of length 2"),
    (lambda: tc.oklab_to_srgb("abc"), TypeError, "argument 'lab': 'str' object is not an instance of 'tuple'"),
    (lambda: tc.oklch_to_srgb(lch=(0.5, "a", 0.0)), TypeError, "argument 'lch': must be real number, not str"),
    (lambda: tc.srgb_to_oklab((1, 2, 3), (4, 5, 6)), TypeError,
     "srgb_to_oklab() takes 1 positional arguments but 2 were given"),
    (lambda: tc.xyz_to_srgb(rgb=(1.0, 1.0, 1.0)), TypeError,
     "xyz_to_srgb() got an unexpected keyword argument 'rgb'"),
])
def test_argument_errors(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    assert str(info.value) == message
