"""scenes_to_apng and scenes_to_gif of 60 frames of 800 x 600 px against Pillow.

The animation: a rotating 3D point cloud (4,000 markers coloured by depth, the
cube's edges, a title). Our times cover the whole export (rendering every
frame, then compressing or quantising and encoding). Pillow's times cover only
saving the same frames, rendered by to_png and decoded beforehand, as an APNG
and as a GIF, measured in the same run. Prints the ratio Pillow / ours (above 1:
our whole export is faster than Pillow's encoding alone) and the file-size
ratio ours / Pillow. Best of a few runs each. TESSIVOR_NUM_THREADS sets our
worker count.
"""
import io
import itertools
import os

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")  # idle BLAS threads would spin on our cores
import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402

import _tessivor_core as tc  # noqa: E402
from timing import best  # noqa: E402

FRAMES = 60
WIDTH, HEIGHT = 800, 600  # points, rendered at one pixel per point
DELAY_CS = 5


def frames():
    rng = np.random.default_rng(0)
    n = 4000
    t = rng.uniform(0, 4 * np.pi, n)
    xs, ys, zs = np.cos(t) * (1 + 0.3 * rng.normal(size=n)), np.sin(t) * (1 + 0.3 * rng.normal(size=n)), t / 4
    lut = tc.colormap_table("viridis")
    corners = list(itertools.product((0, 1), repeat=3))
    edges = [(a, b) for a, b in itertools.combinations(corners, 2) if sum(x != y for x, y in zip(a, b)) == 1]
    scenes = []
    for k in range(FRAMES):
        azim, elev = -60 + 6 * k, 25.0
        x0, x1, y0, y1 = tc.cube_screen_bbox(elev, azim)
        scale = 480 / max(x1 - x0, y1 - y0)
        cam = (elev, azim, -1.6, 3.2, -1.6, 3.2, 0, np.pi, WIDTH / 2, HEIGHT / 2 + 20, (x0 + x1) / 2, (y0 + y1) / 2,
               scale)
        s = tc.Scene(WIDTH, HEIGHT)
        for a, b in edges:
            pts = [(-1.6 + 3.2 * c[0], -1.6 + 3.2 * c[1], np.pi * c[2]) for c in (a, b)]
            dx, dy, _ = tc.project3d(*zip(*pts), *cam)
            s.add_path(list(zip(dx, dy)), stroke_color=(120, 120, 120, 255), stroke_width=0.8)
        dx, dy, depth = tc.project3d(xs, ys, zs, *cam)
        order = np.argsort(depth)
        d = np.asarray(depth)[order]
        level = ((d - d.min()) / (np.ptp(d) or 1) * 255).astype(int)
        colours = [tuple(lut[v]) + (255,) for v in level]
        s.add_markers_xform_colored(np.asarray(dx)[order], np.asarray(dy)[order], 1, 0, 1, 0, "o", 6, colours,
                                    edge_color=(255, 255, 255, 160), edge_width=0.5)
        s.add_text(20, 36, f"Helix, azimuth {azim}°", 22)
        scenes.append(s)
    return scenes


def main():
    print(f"threads: {os.environ.get('TESSIVOR_NUM_THREADS', 'all (' + str(len(os.sched_getaffinity(0))) + ')')}")
    scenes = frames()
    pictures = [Image.open(io.BytesIO(s.to_png(dpi=72))).convert("RGB") for s in scenes]
    assert pictures[0].size == (WIDTH, HEIGHT)

    def pillow(fmt):
        def save():
            buf = io.BytesIO()
            pictures[0].save(buf, fmt, save_all=True, append_images=pictures[1:], duration=DELAY_CS * 10, loop=0)
            return buf.getvalue()
        return save

    rows = [
        ("APNG", lambda: tc.scenes_to_apng(scenes, 72, DELAY_CS, 100), pillow("PNG")),
        ("GIF", lambda: tc.scenes_to_gif(scenes, 1.0, DELAY_CS), pillow("GIF")),
    ]
    for name, ours_fn, ref_fn in rows:
        ours, data = best(ours_fn, repeat=5)
        ref, ref_data = best(ref_fn, repeat=5)
        check = Image.open(io.BytesIO(data))
        assert check.n_frames == FRAMES and check.size == (WIDTH, HEIGHT)
        print(f"{name:4s} {FRAMES} frames  ours (render + encode) {ours * 1e3:8.1f} ms   "
              f"Pillow (encode only) {ref * 1e3:8.1f} ms   ratio Pillow / ours {ref / ours:6.2f}")
        print(f"{'':4s} file size ours {len(data)} B, Pillow {len(ref_data)} B, "
              f"ratio ours / Pillow {len(data) / len(ref_data):.3f}")


if __name__ == "__main__":
    main()
