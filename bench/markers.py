"""Data fast paths at a million points, rendered to PNG at 200 dpi.

Three figures of 864 x 648 pt (2400 x 1800 px):
- 1,000,000 circle markers in one colour (with an edge), built by
  add_markers_xform;
- the same markers with one colour each, built by add_markers_xform_colored;
- a 1,000,000-point line built by add_line_xform with simplification.

For each: the build time (the Scene call, argument conversion included) and
the to_png time (render and encode). References measured in the same run:
the markers drawn one by one (the same markers in nodes of 63, below the
stamping threshold), the line without simplification, and Pillow's PNG
encode of the same pixels (compress_level 6). Best of a few runs each.
TESSIVOR_NUM_THREADS sets our worker count.
"""
import io
import os
import time

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")  # idle BLAS threads would spin on our cores
import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402

import _tessivor_core as tc  # noqa: E402
from timing import best  # noqa: E402

N = 1_000_000
W, H = 864, 648
AX, BX, AY, BY = 78, 60, -60, 320  # data (0..10, about -4..4) onto the page
EDGE = dict(edge_color=(0, 0, 0, 255), edge_width=0.3)



def pillow_encode(png):
    img = Image.open(io.BytesIO(png))
    img.load()
    assert img.size == (2400, 1800)

    def encode():
        buf = io.BytesIO()
        img.save(buf, "PNG", compress_level=6)
        return buf

    return best(encode)[0]


def report(name, build, render, reference=None, png=None):
    line = f"{name:34s} build {build * 1e3:8.1f} ms   to_png {render * 1e3:8.1f} ms"
    if reference is not None:
        line += f"   reference {reference * 1e3:8.1f} ms   ratio {reference / render:5.2f}"
    print(line)
    if png is not None:
        enc = pillow_encode(png)
        print(f"{'':34s} Pillow's encode of the same pixels {enc * 1e3:8.1f} ms")


def markers(xs, ys, colours):
    """The scene of one marker node, and the build time."""
    s = tc.Scene(W, H)
    t0 = time.perf_counter()
    if colours is None:
        s.add_markers_xform(xs, ys, AX, BX, AY, BY, "o", 3, (255, 127, 14, 180), **EDGE)
    else:
        s.add_markers_xform_colored(xs, ys, AX, BX, AY, BY, "o", 3, colours, **EDGE)
    return s, time.perf_counter() - t0


def one_by_one(xs, ys, colours):
    """The same markers in nodes of 63, each drawn marker by marker."""
    s = tc.Scene(W, H)
    for k in range(0, len(xs), 63):
        if colours is None:
            s.add_markers_xform(xs[k:k + 63], ys[k:k + 63], AX, BX, AY, BY, "o", 3, (255, 127, 14, 180), **EDGE)
        else:
            s.add_markers_xform_colored(xs[k:k + 63], ys[k:k + 63], AX, BX, AY, BY, "o", 3, colours[k:k + 63],
                                        **EDGE)
    return s


def line(xs, ys, simplify):
    """The scene of one line node, and the build time."""
    s = tc.Scene(W, H)
    t0 = time.perf_counter()
    s.add_line_xform(xs, ys, AX, BX, AY, BY, (31, 119, 180, 255), stroke_width=0.8, simplify=simplify)
    return s, time.perf_counter() - t0


def main():
    print(f"threads: {os.environ.get('TESSIVOR_NUM_THREADS', 'all (' + str(len(os.sched_getaffinity(0))) + ')')}")
    rng = np.random.default_rng(0)
    xs, ys = rng.uniform(0, 10, N), rng.normal(size=N)
    rgba = rng.integers(0, 256, (N, 4))
    rgba[:, 3] = rng.integers(128, 256, N)
    colours = [tuple(c) for c in rgba.tolist()]

    for name, cols in (("1M markers, one colour", None), ("1M markers, a colour each", colours)):
        scene, build = markers(xs, ys, cols)
        render, png = best(lambda: scene.to_png(dpi=200))
        reference, _ = best(lambda s=one_by_one(xs, ys, cols): s.to_png(dpi=200), repeat=1)
        report(name, build, render, reference, png)
        print(f"{'':34s} (reference: the same markers drawn one by one)")

    lx = np.linspace(0, 10, N)
    ly = np.sin(lx * 3) + np.cumsum(rng.normal(scale=0.01, size=N))
    scene, build = line(lx, ly, True)
    render, png = best(lambda: scene.to_png(dpi=200))
    plain, _ = line(lx, ly, False)
    reference, _ = best(lambda: plain.to_png(dpi=200))
    report("1M-point line, simplified", build, render, reference, png)
    print(f"{'':34s} (reference: the same line not simplified)")


if __name__ == "__main__":
    main()
