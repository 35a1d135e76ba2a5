"""Scene.to_png of a busy 2400 x 1800 px figure against Pillow's PNG encoder.

The figure: a 1,000,000-point line, 50,000 markers and an image, at 200 dpi.
Prints our to_png time (render and encode), the time Pillow takes to encode
the same pixels at compress_level 6, measured in the same run, the ratio
Pillow / ours (above 1: the whole export is faster than Pillow's encoding
alone) and the file-size ratio ours / Pillow. Best of a few runs each.
TESSIVOR_NUM_THREADS sets our worker count.
"""
import io
import os

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")  # idle BLAS threads would spin on our cores
import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402

import _tessivor_core as tc  # noqa: E402
from timing import best  # noqa: E402



def figure():
    rng = np.random.default_rng(0)
    s = tc.Scene(864, 648)  # 2400 x 1800 px at 200 dpi
    s.add_path([(0, 0), (864, 0), (864, 648), (0, 648)], fill_color=(255, 255, 255, 255), close=True)
    n = 1_000_000
    xs = np.linspace(0, 10, n)
    ys = np.sin(xs * 3) + np.cumsum(rng.normal(scale=0.01, size=n))
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(60, 30, 780, 580))
    s.add_line_xform(xs, ys, 78, 60, -60, 320, (31, 119, 180, 255), stroke_width=0.8, simplify=False)
    mx, my = rng.uniform(0, 10, 50_000), rng.normal(size=50_000)
    s.add_markers_xform(mx, my, 78, 60, -60, 320, "o", 3, (255, 127, 14, 180), edge_color=(0, 0, 0, 255),
                        edge_width=0.3)
    w, h = 400, 300
    yy, xx = np.mgrid[0:h, 0:w]
    img = np.stack([xx * 255 // w, yy * 255 // h, 255 - xx * 255 // w, np.full_like(xx, 200)], axis=-1)
    s.add_image(img.astype(np.uint8).tobytes(), w, h, 500, 60, 300, 200)
    s.end_group()
    s.add_path([(60, 30), (840, 30), (840, 610), (60, 610)], stroke_color=(0, 0, 0, 255), close=True)
    return s


def main():
    print(f"threads: {os.environ.get('TESSIVOR_NUM_THREADS', 'all (' + str(len(os.sched_getaffinity(0))) + ')')}")
    scene = figure()
    ours, data = best(lambda: scene.to_png(dpi=200))
    img = Image.open(io.BytesIO(data))
    img.load()
    assert img.size == (2400, 1800)

    def pillow():
        buf = io.BytesIO()
        img.save(buf, "PNG", compress_level=6)
        return buf.getvalue()

    ref, ref_data = best(pillow)
    print(f"to_png (render + encode)         ours {ours * 1e3:9.1f} ms")
    print(f"Pillow encode, compress_level 6  ref  {ref * 1e3:9.1f} ms")
    print(f"ratio Pillow / ours              {ref / ours:6.2f}")
    print(f"file size ours {len(data)} B, Pillow {len(ref_data)} B, ratio ours / Pillow {len(data) / len(ref_data):.3f}")


if __name__ == "__main__":
    main()
