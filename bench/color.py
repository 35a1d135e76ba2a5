"""Colour benchmarks: sRGB -> CAM16-UCS for 1,000,000 colours (against
colour-science, vectorised over one array) and 10,000,000 values mapped through
a 256-entry RGBA table (against numpy). Prints both times and our/their ratio
(below 1 means we are faster)."""
import time
import warnings

import numpy as np

import _tessivor_core as tc

with warnings.catch_warnings():
    warnings.simplefilter("ignore")
    import colour


def timed(fn):
    start = time.perf_counter()
    result = fn()
    return time.perf_counter() - start, result


def report(name, ours, theirs, reference):
    print(f"{name}: ours {ours:.3f} s, {reference} {theirs:.3f} s, ratio {ours / theirs:.2f}")


def cam16():
    rng = np.random.default_rng(1)
    rgb = rng.integers(0, 256, size=(1_000_000, 3))
    colours = [tuple(c) for c in rgb.tolist()]

    def theirs():
        xyz = colour.sRGB_to_XYZ(rgb / 255) * 100
        spec = colour.XYZ_to_CAM16(xyz, np.array([95.047, 100.0, 108.883]), 40.0, 20.0,
                                   colour.VIEWING_CONDITIONS_CAM16["Average"], discount_illuminant=False)
        return colour.models.JMh_CAM16_to_CAM16UCS(np.stack([spec.J, spec.M, spec.h], axis=-1))

    t_ours, ours = timed(lambda: [tc.srgb_to_cam16ucs(c) for c in colours])
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        t_theirs, _ = timed(theirs)
    report("sRGB -> CAM16-UCS, 1e6 colours", t_ours, t_theirs, "colour-science")


def mapping():
    rng = np.random.default_rng(2)
    values = rng.uniform(-0.1, 1.1, 10_000_000)
    values[::97] = np.nan
    lut = bytes(rng.integers(0, 256, 1024, dtype=np.uint8))
    table = np.frombuffer(lut, dtype=np.uint8).reshape(256, 4)

    def theirs():
        finite = np.isfinite(values)
        f = np.clip(np.where(finite, values, 0.0), 0.0, 1.0).astype(np.float32)
        index = np.minimum(np.floor(f * np.float32(255) + np.float32(0.5)), 255).astype(np.intp)
        out = table[index]
        out[~finite] = 0
        return out

    t_ours, _ = timed(lambda: tc.map_colors(values, lut, 0.0, 1.0, "linear"))
    t_theirs, _ = timed(theirs)
    report("map_colors, 1e7 values (list of tuples)", t_ours, t_theirs, "numpy (uint8 array)")


if __name__ == "__main__":
    cam16()
    mapping()
