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


def axes(s, box, xlim, ylim, title):
    """A framed plot area with nice ticks and a title; returns the data-to-page
    coefficients (ax, bx, ay, by) for the fast paths."""
    x0, y0, w, h = box
    ax = w / (xlim[1] - xlim[0])
    ay = -h / (ylim[1] - ylim[0])
    bx, by = x0 - ax * xlim[0], y0 + h - ay * ylim[0]
    black, grid = (0, 0, 0, 255), (225, 225, 225, 255)
    ascent, descent, _ = s.font_vmetrics(9)
    for value, label in tc.nice_ticks(*xlim):
        gx = ax * value + bx
        s.add_path([(gx, y0), (gx, y0 + h)], stroke_color=grid, stroke_width=0.5)
        s.add_path([(gx, y0 + h), (gx, y0 + h + 4)], stroke_color=black, stroke_width=0.8)
        centred_text(s, gx, y0 + h + 14, label, 9)
    for value, label in tc.nice_ticks(*ylim):
        gy = ay * value + by
        s.add_path([(x0, gy), (x0 + w, gy)], stroke_color=grid, stroke_width=0.5)
        s.add_path([(x0 - 4, gy), (x0, gy)], stroke_color=black, stroke_width=0.8)
        s.add_text(x0 - 7 - s.measure_text(label, 9), gy + (ascent - descent) / 2, label, 9)
    s.add_path([(x0, y0), (x0 + w, y0), (x0 + w, y0 + h), (x0, y0 + h)], stroke_color=black, close=True)
    centred_text(s, x0 + w / 2, y0 - 10, title, 13, font="body-bold")
    return ax, bx, ay, by


@figure
def scatter():
    """Clusters of 600 markers in one colour each, 400 colormapped diamonds and 64 "+" of their own colours."""
    import random
    rng = random.Random(11)
    s = tc.Scene(480, 320)
    box = (50, 30, 410, 260)
    coeffs = axes(s, box, (0, 10), (0, 8), "Clusters and a colour-coded sweep")
    s.begin_group(1, 0, 0, 1, 0, 0, clip=box)
    for (cx, cy, spread), colour, marker in (((2.5, 5.5, 0.7), (31, 119, 180, 150), "o"),
                                             ((5.0, 2.5, 0.9), (255, 127, 14, 150), "s"),
                                             ((7.8, 5.8, 0.6), (44, 160, 44, 150), "^")):
        xs = [rng.gauss(cx, spread) for _ in range(600)]
        ys = [rng.gauss(cy, spread) for _ in range(600)]
        s.add_markers_xform(xs, ys, *coeffs, marker, 5, colour, edge_color=(0, 0, 0, 110), edge_width=0.4)
    viridis = tc.colormap_table("viridis")
    t = [i / 399 for i in range(400)]
    xs = [0.5 + 9 * v for v in t]
    ys = [1 + 6 * v + 0.8 * math.sin(12 * v) + rng.gauss(0, 0.15) for v in t]
    s.add_markers_xform_colored(xs, ys, *coeffs, "D", 6, [viridis[int(v * 255)] + (230,) for v in t],
                                edge_color=(255, 255, 255, 255), edge_width=0.5)
    plasma = tc.colormap_table("plasma")
    xs = [0.6 + 8.8 * i / 63 for i in range(64)]
    ys = [7.3 + 0.25 * math.sin(i / 4) for i in range(64)]
    s.add_markers_xform_colored(xs, ys, *coeffs, "+", 7, [plasma[i * 4] + (255,) for i in range(64)], edge_width=1.2)
    s.end_group()
    return s


@figure
def filled_band():
    """A noisy signal, its running mean and a filled ±2σ band; a second band along y (swapped axes)."""
    import random
    rng = random.Random(5)
    s = tc.Scene(480, 320)
    box = (50, 30, 410, 250)
    coeffs = axes(s, box, (0, 20), (-3, 3), "Running mean with a ±2σ band")
    n = 4000
    xs = [20 * i / (n - 1) for i in range(n)]
    signal = [math.sin(x / 2) * (1 + x / 40) for x in xs]
    noisy = [v + rng.gauss(0, 0.35) for v in signal]
    sigma = [0.35 * (1 + 0.8 * math.sin(x / 3) ** 2) for x in xs]
    s.begin_group(1, 0, 0, 1, 0, 0, clip=box)
    s.add_band_xform(xs, [m - 2 * d for m, d in zip(signal, sigma)], [m + 2 * d for m, d in zip(signal, sigma)],
                     *coeffs, (31, 119, 180, 70))
    s.add_line_xform(xs, noisy, *coeffs, (120, 120, 120, 160), stroke_width=0.4)
    s.add_line_xform(xs, signal, *coeffs, (31, 119, 180, 255), stroke_width=1.8)
    # a band whose sequence runs along y: a density profile at the right edge
    ys = [-3 + 6 * i / 199 for i in range(200)]
    s.add_band_xform(ys, [17.5] * 200, [17.5 + 2.2 * math.exp(-(y - 0.5) ** 2 * 2) for y in ys], *coeffs,
                     (214, 39, 40, 110), swap_axes=True)
    s.end_group()
    return s


@figure
def heat_map():
    """A 200 x 150 field through the registered colormap "magma", with a colour bar and a NaN hole."""
    s = tc.Scene(480, 315)
    box = (50, 30, 340, 255)
    coeffs = axes(s, box, (-2, 2), (-1.5, 1.5), "Interference pattern")
    w, h = 200, 150
    values = []
    for r in range(h):
        y = -1.5 + 3 * (r + 0.5) / h
        for c in range(w):
            x = -2 + 4 * (c + 0.5) / w
            v = math.cos(6 * math.hypot(x + 0.6, y)) + math.cos(6 * math.hypot(x - 0.6, y))
            values.append(math.nan if math.hypot(x - 1.4, y + 0.9) < 0.25 else v)
    lut = tc.colormap_rgba_lut(tc.colormap_table("magma"), 255)
    # data row 0 is the bottom row (y = -1.5): the origin is at the lower edge
    x0, y0, bw, bh = box
    s.add_colormapped_image(values, w, h, -2.0, 2.0, lut, False, x0, y0, bw, bh)
    s.add_path([(x0, y0), (x0 + bw, y0), (x0 + bw, y0 + bh), (x0, y0 + bh)], stroke_color=(0, 0, 0, 255), close=True)
    # the colour bar: the same table as a 1 x 256 field, top entry at the top
    bar = [1 - i / 255 for i in range(256)]
    s.add_colormapped_image(bar, 1, 256, 0.0, 1.0, lut, True, 410, y0, 16, bh)
    s.add_path([(410, y0), (426, y0), (426, y0 + bh), (410, y0 + bh)], stroke_color=(0, 0, 0, 255), close=True)
    ascent, descent, _ = s.font_vmetrics(9)
    for value, label in tc.nice_ticks(-2, 2):
        gy = y0 + bh * (2 - value) / 4
        s.add_path([(426, gy), (430, gy)], stroke_color=(0, 0, 0, 255), stroke_width=0.8)
        s.add_text(433, gy + (ascent - descent) / 2, label, 9)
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
