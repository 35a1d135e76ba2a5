"""Colormap tables from colour stops and RGBA lookup tables."""
import numpy as np
import pytest

import _tessivor_core as tc

BLACK, WHITE, RED, BLUE = (0, 0, 0), (255, 255, 255), (255, 0, 0), (0, 0, 255)
NAN = float("nan")
BW = [(0.0, BLACK), (1.0, WHITE)]


@pytest.mark.parametrize("stops, space, entries", [
    (BW, "linear", {128: (188, 188, 188)}),
    (BW, "oklab", {1: (0, 0, 0), 128: (100, 100, 100)}),
    (BW, "lab", {128: (119, 119, 119)}),
    ([(-1.0, BLACK), (2.0, WHITE)], "srgb", {0: (85, 85, 85)}),
    ([(0.0, BLACK), (0.5, RED), (0.5, BLUE), (1.0, WHITE)], "srgb", {127: (254, 0, 0), 128: (1, 1, 255)}),
    ([(0.0, BLUE), (1.0, RED)], "oklab", {0: BLUE, 128: (141, 83, 162), 255: RED}),
])
def test_point_values(stops, space, entries):
    table = tc.colormap_table_from_stops(stops, space)
    assert len(table) == 256
    assert {i: table[i] for i in entries} == entries


def test_srgb_ramp_is_the_identity():
    assert tc.colormap_table_from_stops(BW, "srgb") == [(i, i, i) for i in range(256)]


def test_order_of_stops_and_space_names():
    oklab = tc.colormap_table_from_stops(BW, "oklab")
    assert tc.colormap_table_from_stops(BW[::-1], "oklab") == oklab
    for name in ["OKLAB", "Lab", "", "hsv", " srgb"]:
        assert tc.colormap_table_from_stops(BW, name) == oklab


@pytest.mark.parametrize("space", ["oklab", "lab", "linear", "srgb"])
@pytest.mark.parametrize("colour", [(0, 0, 0), (255, 255, 255), (12, 200, 99), (255, 0, 255)])
def test_single_stop_fills_the_table(space, colour):
    assert tc.colormap_table_from_stops([(0.3, colour)], space) == [colour] * 256


def srgb_model(stops):
    """The segment rule for distinct, finite positions in the 'srgb' space."""
    stops = sorted(stops, key=lambda s: s[0])
    pos = [p for p, _ in stops]
    col = [np.array(c) / 255 for _, c in stops]
    out = []
    for i in range(256):
        t = i / 255
        if t <= pos[0]:
            c = col[0]
        elif t >= pos[-1]:
            c = col[-1]
        else:
            j = next(j for j in range(1, len(pos)) if t <= pos[j])
            w = (t - pos[j - 1]) / (pos[j] - pos[j - 1])
            c = (col[j] - col[j - 1]) * w + col[j - 1]
        out.append(tuple(int(v) for v in np.floor(np.clip(c, 0, 1) * 255 + 0.5)))
    return out


def test_random_stops_match_the_segment_rule():
    rng = np.random.default_rng(104)
    for _ in range(20):
        n = int(rng.integers(2, 8))
        positions = rng.uniform(-0.2, 1.2, n)
        stops = [(float(p), tuple(int(v) for v in rng.integers(0, 256, 3))) for p in positions]
        assert tc.colormap_table_from_stops(stops, "srgb") == srgb_model(stops)


def test_equal_positions_keep_their_given_order():
    # The sort is stable: of two stops at 0.5, the first given ends the left segment.
    a = tc.colormap_table_from_stops([(0.5, RED), (0.0, BLACK), (1.0, WHITE), (0.5, BLUE)], "srgb")
    b = tc.colormap_table_from_stops([(0.5, BLUE), (0.0, BLACK), (1.0, WHITE), (0.5, RED)], "srgb")
    assert a[127] == (254, 0, 0) and a[128] == (1, 1, 255)
    assert b[127] == (0, 0, 254) and b[128] == (255, 1, 1)


def test_nan_positions_sort_by_sign_and_are_passed_over():
    ramp = tc.colormap_table_from_stops(BW, "srgb")
    # +NaN sorts last and never ends a segment.
    assert tc.colormap_table_from_stops([(0.0, BLACK), (NAN, RED), (1.0, WHITE)], "srgb") == ramp
    # -NaN sorts first: only t = 0 falls in the segment that starts at it, with weight 0.
    table = tc.colormap_table_from_stops([(0.0, BLACK), (-NAN, RED), (1.0, WHITE)], "srgb")
    assert table[0] == RED and table[1:] == ramp[1:]
    # -0.0 sorts before +0.0.
    edge = tc.colormap_table_from_stops([(0.0, RED), (-0.0, BLUE), (1.0, WHITE)], "srgb")
    assert edge[0] == BLUE and edge[1] == tc.colormap_table_from_stops([(0.0, RED), (1.0, WHITE)], "srgb")[1]


def test_empty_stop_list_is_an_internal_error():
    with pytest.raises(BaseException) as info:
        tc.colormap_table_from_stops([], "oklab")
    assert not isinstance(info.value, Exception)
    assert info.value.args == ("table_from_stops needs at least one stop",)
    # A bad space is reported first.
    with pytest.raises(TypeError, match="argument 'space'"):
        tc.colormap_table_from_stops([], 5)


@pytest.mark.parametrize("stops, exc, message", [
    ([[0.0, BLACK]], TypeError, "argument 'stops': 'list' object is not an instance of 'tuple'"),
    ([(0.0, [0, 0, 0])], TypeError, "argument 'stops': 'list' object is not an instance of 'tuple'"),
    ([(0.0, BLACK, 1)], ValueError, "expected tuple of length 2, but got tuple of length 3"),
    ([(0.0, (0, 0, 256))], OverflowError, "out of range integral type conversion attempted"),
    ([("a", BLACK)], TypeError, "argument 'stops': must be real number, not str"),
    ("stops", TypeError, "argument 'stops': Can't extract `str` to `Vec`"),
])
def test_stop_argument_errors(stops, exc, message):
    with pytest.raises(exc) as info:
        tc.colormap_table_from_stops(stops, "srgb")
    assert str(info.value) == message


# ------------------------------------------------------------------ RGBA lookup tables

def test_rgba_lut_layout():
    table = [(i, (3 * i) % 256, 255 - i) for i in range(256)]
    lut = tc.colormap_rgba_lut(table, 0.25)
    assert type(lut) is bytes and len(lut) == 1024
    rows = np.frombuffer(lut, dtype=np.uint8).reshape(256, 4)
    assert [tuple(int(v) for v in r[:3]) for r in rows] == table
    assert set(rows[:, 3]) == {64}
    # The table goes straight into map_colors.
    assert tc.map_colors([0.0, 1.0], lut, 0.0, 1.0, "linear") == [(0, 0, 255, 64), (255, 253, 0, 64)]


@pytest.mark.parametrize("alpha, byte", [
    (0.5, 128), (2.0, 255), (1.0, 255), (0.0, 0), (-1.0, 0), (NAN, 0), (float("inf"), 255), (0.2, 51), (1, 255),
])
def test_rgba_lut_alpha(alpha, byte):
    assert tc.colormap_rgba_lut([BLACK] * 256, alpha)[3::4] == bytes([byte]) * 256


@pytest.mark.parametrize("n", [0, 255, 257])
def test_rgba_lut_needs_256_entries(n):
    with pytest.raises(ValueError) as info:
        tc.colormap_rgba_lut([BLACK] * n, 1.0)
    assert str(info.value) == "colormap_rgba_lut needs exactly 256 entries"


@pytest.mark.parametrize("args, exc, message", [
    (([[0, 0, 0]] * 256, 1.0), TypeError, "argument 'table': 'list' object is not an instance of 'tuple'"),
    (([BLACK] * 256, "x"), TypeError, "argument 'alpha': must be real number, not str"),
    (([BLACK] * 3, None), TypeError, "argument 'alpha': must be real number, not NoneType"),
])
def test_rgba_lut_argument_errors(args, exc, message):
    with pytest.raises(exc) as info:
        tc.colormap_rgba_lut(*args)
    assert str(info.value) == message
