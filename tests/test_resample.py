"""The area resampler against an independent numpy float32 reference."""
import subprocess

import numpy as np
import pytest

from cpp_tools import cpp_tool


def tool():
    return cpp_tool("resample_tool")


def run(mode, src, sw, sh, w, h):
    out = subprocess.run([str(tool()), mode, str(sw), str(sh), str(w), str(h)], input=src, capture_output=True,
                         check=True).stdout
    rgba = np.frombuffer(out[: w * h * 4], np.uint8).reshape(h, w, 4)
    field = np.frombuffer(out[w * h * 4:], np.float32).reshape(h, w) if mode == "field" else None
    return rgba, field


def box_weights(src, dst):
    """Tap matrix (dst x src) of float32 weights, built in float64 like the taps."""
    s = src / dst
    rows = []
    for i in range(dst):
        x0 = i * s
        x1 = s + x0
        lo = min(int(np.floor(x0)), src - 1)
        end = min(max(int(np.ceil(x1)), lo + 1), src)
        taps, total = [], 0.0
        for j in range(lo, end):
            overlap = min(x1, j + 1.0) - max(x0, float(j))
            if overlap > 0:
                taps.append((j, np.float32(overlap)))
                total += overlap
        k = np.float32(1.0 / total)
        rows.append([(j, np.float32(wt * k)) for j, wt in taps])
    return rows


def apply(rows, data, axis):
    """One separable pass in float32, summing in tap order."""
    data = np.moveaxis(data, axis, 0)
    out = np.zeros((len(rows),) + data.shape[1:], np.float32)
    for i, taps in enumerate(rows):
        acc = np.zeros(data.shape[1:], np.float32)
        for j, wt in taps:
            acc = (acc + wt * data[j]).astype(np.float32)
        out[i] = acc
    return np.moveaxis(out, 0, axis)


def to_byte(v):
    return np.trunc(np.clip(np.nan_to_num(v, nan=0.0), 0, 255)).astype(np.uint8)


def reference_rgba(px, w, h):
    sh, sw = px.shape[:2]
    f = px.astype(np.float32)
    ak = f[..., 3] * np.float32(1 / 255)
    pre = np.stack([f[..., 0] * ak, f[..., 1] * ak, f[..., 2] * ak, f[..., 3]], axis=-1).astype(np.float32)
    res = separable(box_weights(sw, w), box_weights(sh, h), pre, w, h)
    out = np.zeros((h, w, 4), np.uint8)
    a = res[..., 3]
    mask = a > 0
    with np.errstate(divide="ignore", invalid="ignore"):
        q = (np.float32(255) / a).astype(np.float32)
        for c in range(3):
            out[..., c] = np.where(mask, to_byte((res[..., c] * q + np.float32(0.5)).astype(np.float32)), 0)
    out[..., 3] = np.where(mask, to_byte((a + np.float32(0.5)).astype(np.float32)), 0)
    return out


def separable(xs, ys, data, w, h):
    """Both passes, the one with the smaller intermediate first."""
    sh, sw = data.shape[:2]
    if w * sh <= sw * h:
        return apply(ys, apply(xs, data, 1), 0)
    return apply(xs, apply(ys, data, 0), 1)


# Beside small sizes both ways round, sizes that the resampler cuts into
# several strips and column blocks, with either pass first.
LARGE = [(3000, 200, 2500, 190), (200, 3000, 190, 2500), (9000, 30, 8000, 20)]


@pytest.mark.parametrize("sw,sh,w,h", [(37, 23, 11, 7), (8, 5, 19, 13), (50, 3, 7, 40), (3, 50, 40, 7), (16, 16, 16, 16)]
                         + LARGE)
def test_rgba_mode_matches_float32_reference(sw, sh, w, h):
    rng = np.random.default_rng(sw * 1000 + w)
    px = rng.integers(0, 256, (sh, sw, 4), dtype=np.uint8)
    px[rng.random((sh, sw)) < 0.2, 3] = 0
    got, _ = run("rgba", px.tobytes(), sw, sh, w, h)
    np.testing.assert_array_equal(got, reference_rgba(px, w, h))


@pytest.mark.parametrize("sw,sh,w,h", [(31, 17, 9, 5), (6, 4, 13, 9), (7, 40, 30, 5), (40, 7, 5, 30)] + LARGE)
def test_field_mode_matches_float32_reference(sw, sh, w, h):
    rng = np.random.default_rng(sw + h)
    field = rng.random((sh, sw)).astype(np.float32)
    field[rng.random((sh, sw)) < 0.25] = np.nan
    lut = rng.integers(0, 256, 1024, dtype=np.uint8)
    got, got_field = run("field", field.tobytes() + lut.tobytes(), sw, sh, w, h)

    finite = np.isfinite(field)
    lanes = np.stack([np.where(finite, field, 0), finite.astype(np.float32)], axis=-1).astype(np.float32)
    res = separable(box_weights(sw, w), box_weights(sh, h), lanes, w, h)
    s, c = res[..., 0], res[..., 1]
    covered = c > 0
    with np.errstate(divide="ignore", invalid="ignore"):
        m = np.clip((s / c).astype(np.float32), 0, 1)
    index = np.minimum(np.floor(m * np.float32(255) + np.float32(0.5)), 255)
    index = np.where(covered, index, 0).astype(int)
    table = lut.reshape(256, 4)
    want = np.zeros((h, w, 4), np.uint8)
    want[..., :3] = np.where(covered[..., None], table[index, :3], 0)
    alpha = (table[index, 3].astype(np.float32) * c + np.float32(0.5)).astype(np.float32)
    want[..., 3] = np.where(covered, to_byte(alpha), 0)
    np.testing.assert_array_equal(got, want)
    np.testing.assert_array_equal(np.isnan(got_field), ~covered)
    np.testing.assert_array_equal(got_field[covered], m[covered])
