"""CAM16-UCS conversions and distance, colour-vision-deficiency simulation and
the two table metrics, against colour-science as an independent oracle."""
import math
import warnings

import numpy as np
import pytest

import _tessivor_core as tc

with warnings.catch_warnings():
    warnings.simplefilter("ignore")
    import colour

NAN = float("nan")
INF = float("inf")
KINDS = ["protanopia", "deuteranopia", "tritanopia"]

RNG = np.random.default_rng(6102)
SAMPLE = [tuple(int(v) for v in c) for c in RNG.integers(0, 256, size=(400, 3))]
GRAY = [(i, i, i) for i in range(256)]


def oracle_ucs(rgb):
    """CAM16-UCS (J', a', b') by colour-science under the module's viewing conditions."""
    xyz = np.array(tc.srgb_to_xyz(rgb)) * 100
    spec = colour.XYZ_to_CAM16(xyz, np.array([95.047, 100.0, 108.883]), 40.0, 20.0,
                               colour.VIEWING_CONDITIONS_CAM16["Average"], discount_illuminant=False)
    return colour.models.JMh_CAM16_to_CAM16UCS(np.array([spec.J, spec.M, spec.h]))


def cartesian(jmh):
    j, m, h = jmh
    return np.array([j, m * math.cos(math.radians(h)), m * math.sin(math.radians(h))])


def oracle_cvd(rgb, kind):
    """Machado 2009 by colour-science, rounded the module's way (half away from zero)."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # its note that tritanomaly is approximated
        matrix = colour.blindness.matrix_cvd_Machado2009(kind.replace("opia", "omaly").capitalize(), 1.0)
    lin = colour.cctf_decoding(np.array(rgb) / 255, "sRGB")
    enc = colour.cctf_encoding(matrix @ lin, "sRGB")
    return tuple(int(v) for v in np.floor(np.clip(enc, 0, 1) * 255 + 0.5))


# ------------------------------------------------------------------ conversions

def test_point_values():
    assert tc.srgb_to_cam16ucs((0, 0, 0)) == (0.0, 0.0, 0.0)
    j, m, h = tc.srgb_to_cam16ucs((255, 255, 255))
    assert abs(j - 100) <= 1e-12 and m == pytest.approx(1.8556, abs=1e-4) and h == pytest.approx(209.52, abs=1e-2)
    assert tc.srgb_to_cam16ucs((255, 0, 0)) == pytest.approx((59.3865, 51.8125, 27.4125), abs=1e-4)


def test_forward_matches_colour_science():
    for rgb in SAMPLE[:150]:
        ours = tc.srgb_to_cam16ucs(rgb)
        assert 0 <= ours[0] <= 100 and ours[1] >= 0 and 0 <= ours[2] < 360
        np.testing.assert_allclose(cartesian(ours), oracle_ucs(rgb), rtol=1e-9, atol=1e-9, err_msg=str(rgb))


def test_inverse_round_trips_a_sample():
    for rgb in SAMPLE:
        assert tc.cam16ucs_to_srgb(tc.srgb_to_cam16ucs(rgb)) == rgb


@pytest.mark.parametrize("ucs, expected", [
    ((100.0, 0.0, 0.0), (255, 254, 254)),
    ((0.0, 0.0, 0.0), (0, 0, 0)),
    ((0.0, 40.0, 123.0), (0, 0, 0)),
    ((0.0, INF, -50.0), (0, 0, 0)),
    ((-5.0, 10.0, 10.0), (0, 0, 0)),
    ((NAN, 10.0, 10.0), (0, 0, 0)),
    ((-INF, 0.0, 0.0), (0, 0, 0)),
])
def test_inverse_edge_values(ucs, expected):
    assert tc.cam16ucs_to_srgb(ucs) == expected


@pytest.mark.parametrize("ucs", [
    (50.0, NAN, 10.0), (50.0, 10.0, NAN), (INF, 0.0, 0.0), (50.0, INF, 0.0), (50.0, -INF, 0.0),
    (242.85714285714286, 5.0, 0.0), (300.0, 10.0, 720.0), (1e308, 1e308, 1e308), (50.0, 200.0, -1e300),
])
def test_inverse_never_raises(ucs):
    rgb = tc.cam16ucs_to_srgb(ucs)
    assert len(rgb) == 3 and all(0 <= v <= 255 for v in rgb)


def test_hue_is_periodic_in_the_inverse():
    for h in (10.0, 179.5, 181.0, 359.0):
        base = tc.cam16ucs_to_srgb((60.0, 20.0, h))
        assert tc.cam16ucs_to_srgb((60.0, 20.0, h + 360)) == base
        assert tc.cam16ucs_to_srgb((60.0, 20.0, h - 720)) == base


def test_distance():
    assert tc.cam16ucs_distance((0, 0, 0), (255, 255, 255)) == pytest.approx(100.0172, abs=1e-4)
    for a, b in zip(SAMPLE[:60], SAMPLE[60:120]):
        assert tc.cam16ucs_distance(a, a) == 0.0
        d = tc.cam16ucs_distance(a, b)
        assert d == tc.cam16ucs_distance(b, a)
        assert d == pytest.approx(np.linalg.norm(oracle_ucs(a) - oracle_ucs(b)), rel=1e-9, abs=1e-9)


# ------------------------------------------------------------------ deficiencies

@pytest.mark.parametrize("kind, expected", list(zip(KINDS, [(109, 95, 0), (163, 144, 0), (255, 0, 15)])))
def test_simulate_red(kind, expected):
    assert tc.simulate_cvd((255, 0, 0), kind) == expected
    assert tc.simulate_cvd(rgb=(255, 0, 0), kind=kind) == expected


@pytest.mark.parametrize("kind", KINDS)
def test_simulate_matches_machado_byte_for_byte(kind):
    for rgb in SAMPLE:
        assert tc.simulate_cvd(rgb, kind) == oracle_cvd(rgb, kind), rgb


@pytest.mark.parametrize("kind", KINDS)
def test_greys_are_unchanged(kind):
    assert [tc.simulate_cvd(g, kind) for g in GRAY] == GRAY


@pytest.mark.parametrize("kind, message", [
    ("deutan", 'unknown CVD kind "deutan"'),
    ("Protanopia", 'unknown CVD kind "Protanopia"'),
    (" tritanopia", 'unknown CVD kind " tritanopia"'),
    ("", 'unknown CVD kind ""'),
    ('a"b\\c\td\re\nf\0g', 'unknown CVD kind "a\\"b\\\\c\\td\\re\\nf\\0g"'),
    ("\x7f\u200b\u00a0\u2028x\u00e9\u4e2d", 'unknown CVD kind "\\u{7f}\\u{200b}\\u{a0}\\u{2028}x\u00e9\u4e2d"'),
])
def test_unknown_kind_quotes_the_given_text(kind, message):
    with pytest.raises(ValueError) as info:
        tc.simulate_cvd((1, 2, 3), kind)
    assert str(info.value) == message
    with pytest.raises(ValueError) as info:
        tc.cvd_safety_ratio([], kind)  # refused even for an empty table
    assert str(info.value) == message


@pytest.mark.parametrize("call, exc, message", [
    (lambda: tc.simulate_cvd((1, 2, 3), None), TypeError, "argument 'kind': 'None' is not an instance of 'str'"),
    (lambda: tc.simulate_cvd([1, 2, 3], "deutan"), TypeError,
     "argument 'rgb': 'list' object is not an instance of 'tuple'"),
    (lambda: tc.cvd_safety_ratio("abc", "protanopia"), TypeError, "argument 'table': Can't extract `str` to `Vec`"),
    (lambda: tc.cvd_safety_ratio([(1, 2, 3), [4, 5, 6]], "x"), TypeError,
     "argument 'table': 'list' object is not an instance of 'tuple'"),
    (lambda: tc.perceptual_uniformity([(1, 2, 300)]), OverflowError,
     "out of range integral type conversion attempted"),
    (lambda: tc.cam16ucs_distance((1, 2, 3)), TypeError,
     "cam16ucs_distance() missing 1 required positional argument: 'b'"),
    (lambda: tc.cam16ucs_to_srgb((1.0, 2.0)), ValueError, "expected tuple of length 3, but got tuple of length 2"),
])
def test_argument_errors(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    assert str(info.value) == message


# ------------------------------------------------------------------ table metrics

def oracle_safety_ratio(table, kind):
    n = len(table)
    sample = table if n <= 16 else [table[i * (n - 1) // 15] for i in range(16)]

    def min_dist(colours):
        ucs = [oracle_ucs(c) for c in colours]
        return min(np.linalg.norm(ucs[i] - ucs[j]) for i in range(len(ucs)) for j in range(i + 1, len(ucs)))

    d_orig = min_dist(sample)
    if d_orig <= 1e-9:
        return 1.0
    return min(max(min_dist([oracle_cvd(c, kind) for c in sample]) / d_orig, 0.0), 1.0)


@pytest.mark.parametrize("kind", KINDS)
def test_safety_ratio_matches_an_independent_model(kind):
    table = [SAMPLE[i] for i in range(0, 300, 3)]  # 100 entries, sampled
    assert tc.cvd_safety_ratio(table, kind) == pytest.approx(oracle_safety_ratio(table, kind), rel=1e-8)
    short = SAMPLE[:9]  # used whole
    assert tc.cvd_safety_ratio(short, kind) == pytest.approx(oracle_safety_ratio(short, kind), rel=1e-8)


@pytest.mark.parametrize("kind", KINDS)
def test_safety_ratio_degenerate_tables(kind):
    assert math.isnan(tc.cvd_safety_ratio([], kind))
    assert math.isnan(tc.cvd_safety_ratio([(10, 20, 30)], kind))
    assert tc.cvd_safety_ratio([(10, 20, 30)] * 4, kind) == 1.0
    assert tc.cvd_safety_ratio(GRAY, kind) == 1.0
    for i in range(0, 300, 50):
        assert 0.0 <= tc.cvd_safety_ratio(SAMPLE[i:i + 50], kind) <= 1.0


def test_safety_ratio_samples_sixteen_of_a_longer_table():
    # Red and olive look the same to a protanope; greys stay as they are. A
    # duplicate entry makes the sample coincide (ratio 1) only where it is sampled.
    greys = [(i * 14, i * 14, i * 14) for i in range(1, 14)]
    table = [(255, 0, 0), (100, 100, 0)] + greys  # 15 entries
    assert tc.cvd_safety_ratio(table, "protanopia") == 0.0
    assert tc.cvd_safety_ratio(table + [greys[0]], "protanopia") == 1.0  # 16: used whole
    # 17: entry 15 is skipped (the sample is entries 0 to 14 and 16).
    assert tc.cvd_safety_ratio(table + [greys[0], (255, 255, 255)], "protanopia") == 0.0
    assert tc.cvd_safety_ratio(table + [(255, 255, 255), greys[0]], "protanopia") == 1.0


def test_uniformity():
    assert tc.perceptual_uniformity([]) == 0.0
    assert tc.perceptual_uniformity([(0, 0, 0), (255, 255, 255)]) == 0.0
    assert tc.perceptual_uniformity([(40, 50, 60)] * 5) == 0.0
    assert tc.perceptual_uniformity(GRAY) == pytest.approx(0.290, abs=5e-4)
    table = SAMPLE[:40]
    steps = [tc.cam16ucs_distance(a, b) for a, b in zip(table, table[1:])]
    assert tc.perceptual_uniformity(table) == pytest.approx(np.std(steps) / np.mean(steps), rel=1e-12)
