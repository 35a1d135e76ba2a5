"""map_colors: values through an axis scale and a 256-entry RGBA table,
checked against a float32 numpy model of the mapping rule."""
import numpy as np
import pytest

import _tessivor_core as tc

NAN = float("nan")
INF = float("inf")

# Entry i of the table is (i, 255 - i, (7 * i) % 256, 255 - i // 3): every
# entry differs, so the colour tells the index.
LUT = bytes(b for i in range(256) for b in (i, 255 - i, (7 * i) % 256, 255 - i // 3))
LUT_ROWS = np.frombuffer(LUT, dtype=np.uint8).reshape(256, 4)


def scale(norm, v):
    v = np.asarray(v, dtype=np.float64)
    with np.errstate(all="ignore"):
        if norm == "log":
            return np.where(v > 0, np.log10(np.where(v > 0, v, 1.0)), np.nan)
        if norm == "logit":
            inside = (v > 0) & (v < 1)
            w = np.where(inside, v, 0.5)
            return np.where(inside, np.log10(w / (1 - w)), np.nan)
        if norm.startswith("symlog"):
            c = float(norm[7:]) if norm.startswith("symlog:") else 1.0
            a = np.abs(v)
            outer = np.sign(v) * c * (np.log(a / c) / 2.302585092994046 + 1.1111111111111112)
            return np.where(np.isnan(v), np.nan, np.where(a <= c, v * 1.1111111111111112, outer))
        return v


def model(values, vmin, vmax, norm):
    """The mapping rule in numpy: float64 up to the position, float32 for the index."""
    lo, hi = scale(norm, vmin)[()], scale(norm, vmax)[()]
    u = scale(norm, values)
    with np.errstate(all="ignore"):
        span = hi - lo if hi > lo else 1.0
        f = (u - lo) / span
        f = np.where(f < 0, 0.0, np.where(f > 1, 1.0, f))
        scaled = (f.astype(np.float32) * np.float32(255)).astype(np.float64)
        # halves away from zero (numpy's round is half to even); scaled >= 0 here
        index = np.floor(scaled + 0.5)
        index = np.where(np.isnan(index), 0, np.minimum(index, 255)).astype(np.int64)
    out = LUT_ROWS[index].copy()
    out[~np.isfinite(u)] = 0
    return [tuple(int(c) for c in row) for row in out]


RNG = np.random.default_rng(6104)
MIXED = np.concatenate([
    RNG.uniform(-2, 12, 3000),
    RNG.lognormal(0, 3, 1000),
    np.linspace(0, 10, 2551),  # 255 divisions per unit: many exact halves in 32 bits
    [NAN, INF, -INF, 0.0, -0.0, 1.0, 1e-300, 1e300, -1e300],
])


@pytest.mark.parametrize("norm, vmin, vmax", [
    ("linear", 0.0, 10.0),
    ("linear", -1.5, 3.25),
    ("log", 0.01, 100.0),
    ("log", 0.0, 10.0),        # lo is NaN: every finite value takes entry 0
    ("symlog", -5.0, 10.0),
    ("symlog:0.5", -2.0, 8.0),
    ("logit", 0.001, 0.999),
    ("linear", 4.0, 4.0),      # equal bounds: a span of one unit
    ("linear", 9.0, 1.0),      # reversed bounds likewise
    ("Log", 0.0, 10.0),        # not a scale name: linear
    ("linear", -1e308, 1e308),  # infinite span
])
def test_matches_the_float32_model(norm, vmin, vmax):
    expected = model(MIXED, vmin, vmax, "linear" if norm == "Log" else norm)
    assert tc.map_colors(MIXED, LUT, vmin, vmax, norm) == expected


def test_model_sees_ties_that_round_away_from_zero():
    # Guards the test above: the grid must contain float32 ties, where
    # half-to-even rounding would pick the other entry.
    f32 = (np.linspace(0, 10, 2551) / 10).astype(np.float32) * np.float32(255)
    ties = f32[(f32 % 1 == 0.5)]
    assert len(ties) > 10 and any(int(t) % 2 == 0 for t in ties)


@pytest.mark.parametrize("value, entry", [
    (0.5, 128), (-3.0, 0), (7.0, 255), (0.0, 0), (1.0, 255), (126.5 / 255, 127),
])
def test_entries_of_the_unit_range(value, entry):
    assert tc.map_colors([value], LUT, 0.0, 1.0, "linear") == [tuple(LUT_ROWS[entry])]


def test_non_finite_and_out_of_domain_values_are_transparent():
    got = tc.map_colors([NAN, INF, -INF, 0.0, -2.0, 5.0], LUT, 1.0, 10.0, "log")
    assert got[:5] == [(0, 0, 0, 0)] * 5
    assert got[5] == tuple(LUT_ROWS[round(np.log10(5) * 255 + 1e-9)])


def test_input_kinds_and_result_types():
    arr = np.array([0.1, 0.7, NAN])
    expected = tc.map_colors(arr, LUT, 0, 1, "linear")
    assert tc.map_colors(list(arr), bytearray(LUT), 0, 1, "linear") == expected
    assert tc.map_colors(arr.astype(np.float32).astype(np.float64), list(LUT), 0, 1, "linear") == expected
    assert tc.map_colors(values=arr, lut=LUT, vmin=0, vmax=1, norm="linear") == expected
    assert all(type(c) is tuple and all(type(x) is int for x in c) for c in expected)
    assert tc.map_colors([], LUT, 0, 1, "linear") == []
    assert tc.map_colors(np.array([]), b"", 0, 1, "linear") == []


def test_a_short_table_works_until_a_value_reaches_past_its_end():
    short = LUT[:8]  # entries 0 and 1
    assert tc.map_colors([0.0, 1.0, NAN], short, 0.0, 255.0, "linear") == [
        tuple(LUT_ROWS[0]), tuple(LUT_ROWS[1]), (0, 0, 0, 0)]
    with pytest.raises(BaseException) as info:
        tc.map_colors([0.0, 0.5, 1.0], LUT[:10], 0.0, 1.0, "linear")
    assert not isinstance(info.value, Exception)
    assert info.value.args == ("index out of bounds: the len is 10 but the index is 512",)
    # Only the first 1024 bytes are read.
    assert tc.map_colors([1.0], LUT + b"\x01" * 40, 0, 1, "linear") == [tuple(LUT_ROWS[255])]


@pytest.mark.parametrize("kwargs, exc, message", [
    (dict(values="abc"), TypeError, "argument 'values': Can't extract `str` to `Vec`"),
    (dict(values=[1.0, "x"]), TypeError, "argument 'values': must be real number, not str"),
    (dict(lut=[0, 256]), OverflowError, "out of range integral type conversion attempted"),
    (dict(lut="abc"), TypeError, "argument 'lut': Can't extract `str` to `Vec`"),
    (dict(vmin=None), TypeError, "argument 'vmin': must be real number, not NoneType"),
    (dict(norm=None), TypeError, "argument 'norm': 'None' is not an instance of 'str'"),
])
def test_argument_errors(kwargs, exc, message):
    args = dict(values=[0.5], lut=LUT, vmin=0.0, vmax=1.0, norm="linear") | kwargs
    with pytest.raises(exc) as info:
        tc.map_colors(**args)
    assert str(info.value) == message
