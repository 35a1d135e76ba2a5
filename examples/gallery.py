"""Renders the demo gallery into a folder (default out/).

Each figure is built as a scene and written with every exporter the module
offers; an exporter that is not built yet is reported and skipped.
"""
import math
import pathlib
import sys

import _tessivor_core as tc

FIGURES = {}


def figure(fn):
    FIGURES[fn.__name__] = fn
    return fn


def centred_text(s, x, y, text, size, **kw):
    """Text centred on x with its baseline at y."""
    s.add_text(x - s.measure_text(text, size, kw.get("font", "body")) / 2, y, text, size, **kw)


@figure
def line_plot():
    """A sine and a damped cosine over 2000 points, with a frame, a grid, ticks, labels and a title."""
    s = tc.Scene(480, 340)
    s.add_path([(0, 0), (480, 0), (480, 340), (0, 340)], fill_color=(255, 255, 255, 255), close=True)
    x0, y0, w, h = 60, 30, 400, 250
    black = (0, 0, 0, 255)
    for i in range(5):
        gx = x0 + w * i / 4
        s.add_path([(gx, y0), (gx, y0 + h)], stroke_color=(220, 220, 220, 255), stroke_width=0.5)
        s.add_path([(gx, y0 + h), (gx, y0 + h + 4)], stroke_color=black, stroke_width=0.8)
        centred_text(s, gx, y0 + h + 16, ["0", "π", "2π", "3π", "4π"][i], 10)
    for i, value in enumerate(["−1.0", "−0.5", "0.0", "0.5", "1.0"]):
        gy = y0 + h - h * i / 4
        s.add_path([(x0 - 4, gy), (x0, gy)], stroke_color=black, stroke_width=0.8)
        ascent, descent, _ = s.font_vmetrics(10)
        s.add_text(x0 - 7 - s.measure_text(value, 10), gy + (ascent - descent) / 2, value, 10)
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(x0, y0, w, h))
    n = 2000
    sine = [(x0 + w * i / (n - 1), y0 + h / 2 - h * 0.4 * math.sin(i / n * 4 * math.pi)) for i in range(n)]
    damped = [(x0 + w * i / (n - 1), y0 + h / 2 - h * 0.45 * math.exp(-i / n * 2) * math.cos(i / n * 12 * math.pi))
              for i in range(n)]
    s.add_path(sine, stroke_color=(31, 119, 180, 255), stroke_width=1.5)
    s.add_path(damped, stroke_color=(255, 127, 14, 255), stroke_width=1.0, dash=[6, 3])
    s.end_group()
    s.add_path([(x0, y0), (x0 + w, y0), (x0 + w, y0 + h), (x0, y0 + h)], stroke_color=black, close=True)
    centred_text(s, x0 + w / 2, 20, "Sine and damped cosine", 14, font="body-bold")
    # "∈" is not in Liberation Sans: it comes from a fallback face.
    centred_text(s, x0 + w / 2, y0 + h + 40, "x ∈ [0, 4π]", 12)
    s.begin_group(0, -1, 1, 0, 18, y0 + h / 2)  # rotated a quarter turn anticlockwise
    centred_text(s, 0, 0, "amplitude", 12, font="body-italic")
    s.end_group()
    s.add_path([(x0 + w - 120, y0 + 14), (x0 + w - 100, y0 + 14)], stroke_color=(31, 119, 180, 255), stroke_width=1.5)
    s.add_text(x0 + w - 95, y0 + 18, "sin x", 10)
    s.add_path([(x0 + w - 120, y0 + 30), (x0 + w - 100, y0 + 30)], stroke_color=(255, 127, 14, 255), dash=[6, 3])
    s.add_text(x0 + w - 95, y0 + 34, "e^(−x/2π) cos 3x", 10)
    return s


@figure
def shapes():
    """Filled, dashed and translucent paths with caps, joins and both fill rules."""
    s = tc.Scene(400, 300)
    star = [(200 + 90 * math.cos(math.pi / 2 + i * 4 * math.pi / 5), 150 - 90 * math.sin(math.pi / 2 + i * 4 * math.pi / 5))
            for i in range(5)]
    s.add_path(star, fill_color=(44, 160, 44, 200), stroke_color=(0, 80, 0, 255), stroke_width=3, close=True,
               fill_rule="evenodd", join="miter")
    for k, cap in enumerate(["butt", "round", "square"]):
        s.add_path([(30, 40 + 20 * k), (130, 40 + 20 * k)], stroke_color=(214, 39, 40, 255), stroke_width=8, cap=cap)
    s.add_path([(280, 240), (380, 200), (300, 280)], stroke_color=(148, 103, 189, 255), stroke_width=2,
               dash=[8, 4, 2, 4], close=True)
    return s


@figure
def image_and_groups():
    """An RGBA gradient image, flipped, under nested clipped and translucent groups."""
    s = tc.Scene(360, 240)
    w, h = 64, 48
    pixels = bytearray()
    for y in range(h):
        for x in range(w):
            pixels += bytes((x * 4, y * 5, 255 - x * 4, 255))
    s.add_image(bytes(pixels), w, h, 20, 20, 160, 120, flip_y=True)
    s.begin_group(1, 0, 0, 1, 200, 40, clip_circle=(70, 70, 60), opacity=0.8)
    s.add_path([(0, 0), (140, 0), (140, 140), (0, 140)], fill_color=(23, 190, 207, 255), close=True)
    s.begin_group(0.7, 0.7, -0.7, 0.7, 70, 0, clip=(0, 0, 60, 60), opacity=0.5)
    s.add_path([(0, 0), (100, 0), (100, 100), (0, 100)], fill_color=(188, 189, 34, 255), close=True)
    s.end_group()
    s.end_group()
    return s


@figure
def dense_data():
    """A 200,000-point random walk, its running band and 3,000 coloured markers, clipped to the axes."""
    import random
    rng = random.Random(7)
    s = tc.Scene(480, 320)
    x0, y0, w, h = 40, 20, 420, 270
    n = 200_000
    xs, ys, y = [], [], 0.0
    for i in range(n):
        y += rng.gauss(0, 1)
        xs.append(i)
        ys.append(y)
    lo_y, hi_y = min(ys), max(ys)
    ax, bx = w / (n - 1), x0
    ay, by = -h / (hi_y - lo_y) * 0.9, y0 + h * 0.95 + (h / (hi_y - lo_y) * 0.9) * lo_y
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(x0, y0, w, h))
    step = 2000
    seq = xs[::step]
    s.add_band_xform(seq, [ys[i] - 40 for i in seq], [ys[i] + 40 for i in seq], ax, bx, ay, by, (44, 160, 44, 70))
    s.add_line_xform(xs, ys, ax, bx, ay, by, (31, 119, 180, 255), stroke_width=0.4, simplify=False)
    mx = [rng.uniform(0, n) for _ in range(3000)]
    my = [rng.uniform(lo_y, hi_y) for _ in range(3000)]
    colors = [(int(255 * v / n), 60, int(255 * (1 - v / n)), 200) for v in mx]
    s.add_markers_xform_colored(mx, my, ax, bx, ay, by, "o", 3, colors, edge_color=(0, 0, 0, 255), edge_width=0.3)
    s.end_group()
    s.add_path([(x0, y0), (x0 + w, y0), (x0 + w, y0 + h), (x0, y0 + h)], stroke_color=(0, 0, 0, 255), close=True)
    centred_text(s, x0 + w / 2, 12, "200,000 points, 3,000 markers", 11)
    return s


def export(scene, stem, folder):
    written = []
    for ext, call in (("png", lambda: scene.to_png(dpi=150)), ("svg", scene.to_svg), ("pdf", scene.to_pdf)):
        try:
            data = call()
        except NotImplementedError:
            continue
        path = folder / f"{stem}.{ext}"
        path.write_bytes(data.encode() if isinstance(data, str) else data)
        written.append(path.name)
    return written


def main():
    folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "out")
    folder.mkdir(parents=True, exist_ok=True)
    for name, build in FIGURES.items():
        scene = build()
        written = export(scene, name, folder)
        print(f"{name}: built ({build.__doc__.strip()})" + (f"; wrote {', '.join(written)}" if written else
                                                            "; no exporter built yet"))


if __name__ == "__main__":
    main()
