"""Renders the demo gallery into a folder (default out/) and writes an index
page, index.html, that shows every file each figure produced side by side.

Every figure is laid out by solve_layout from the measured sizes of its
titles, labels, tick labels and colour bars, takes its ticks from nice_ticks,
and writes its minus signs as U+2212. Figures are registered in FIGURES (the
@figure decorator) and saved through save() alone.
"""
import html
import math
import pathlib
import random
import struct
import sys

import _tessivor_core as tc

DPI = 150
FRAME_CS = 12  # animation frames last 0.12 s
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
GRID = (222, 222, 222, 255)
TAB10 = [c + (255,) for c in tc.categorical_palette("tab10")]
TICK_SIZE, LABEL_SIZE, TITLE_SIZE = 9, 10, 12
TICK_LEN, PAD = 3.5, 4.0
BAR_W, BAR_GAP = 10.0, 10.0  # colour bar width and its gap to the plot

FIGURES = []


def figure(build):
    """Registers a figure: a function that returns the scene (or, for an
    animation, the list of frames) to save under its name."""
    FIGURES.append(build)
    return build


def save(scene, stem, folder):
    """Writes one figure in every format the module exports (an animation as
    GIF and APNG); returns the file names."""
    if isinstance(scene, list):
        exports = [("gif", lambda: tc.scenes_to_gif(scene, DPI / 72, FRAME_CS)),
                   ("apng", lambda: tc.scenes_to_apng(scene, DPI, FRAME_CS, 100))]
    else:
        exports = [("png", lambda: scene.to_png(dpi=DPI)), ("svg", scene.to_svg), ("pdf", scene.to_pdf)]
    written = []
    for ext, export in exports:
        data = export()
        path = folder / f"{stem}.{ext}"
        path.write_bytes(data.encode() if isinstance(data, str) else data)
        written.append(path.name)
    return written


# ---- text -----------------------------------------------------------------

def minus(label):
    """Tick labels come with ASCII hyphens; the gallery prints U+2212 throughout."""
    return label.replace("-", "\u2212")


def text_height(s, size, font="body"):
    ascent, descent, _ = s.font_vmetrics(size, font)
    return ascent + descent


def label_metrics(s, text, size, font="body"):
    """(width, ascent, descent) of a label; one with $...$ is typeset as math,
    and stands at least as tall as plain text."""
    ascent, descent, _ = s.font_vmetrics(size, font)
    if "$" not in text:
        return s.measure_text(text, size, font), ascent, descent
    width, math_ascent, depth = s.measure_math(text, size, font)
    return width, max(ascent, math_ascent), max(descent, depth)


def label_height(s, text, size, font="body"):
    _, ascent, descent = label_metrics(s, text, size, font)
    return ascent + descent


def put_text(s, x, y, text, size, align="left", valign="baseline", font="body", color=BLACK):
    """A label anchored at (x, y): align is left, center or right; valign is
    baseline, top, middle or bottom. Text with $...$ goes through add_math."""
    width, ascent, descent = label_metrics(s, text, size, font)
    x -= {"left": 0.0, "center": width / 2, "right": width}[align]
    y += {"baseline": 0.0, "top": ascent, "middle": (ascent - descent) / 2, "bottom": -descent}[valign]
    (s.add_math if "$" in text else s.add_text)(x, y, text, size, color=color, font=font)


def put_vertical_text(s, x, y, text, size, font="body"):
    """Text reading upwards, centred on (x, y) both ways."""
    s.begin_group(0, -1, 1, 0, x, y)  # a quarter turn anticlockwise
    put_text(s, 0, 0, text, size, align="center", valign="middle", font=font)
    s.end_group()


def rect_path(x, y, w, h):
    return [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]


# ---- axes -----------------------------------------------------------------

def nice_limits(lo, hi, max_ticks=7):
    """Widens [lo, hi] to the ticks just outside it, so the frame ends on ticks."""
    ticks = tc.nice_ticks(lo, hi, max_ticks)
    if len(ticks) < 2:
        return lo, hi
    step = ticks[1][0] - ticks[0][0]
    return math.floor(lo / step + 1e-9) * step, math.ceil(hi / step - 1e-9) * step


class Colorbar:
    """A vertical colour bar beside the plot: its table, value range and label."""

    def __init__(self, cmap, vmin, vmax, label):
        self.lut = tc.colormap_rgba_lut(tc.colormap_table(cmap), 255)
        self.vmin, self.vmax, self.label = vmin, vmax, label
        self.ticks = [(v, minus(t)) for v, t in tc.nice_ticks(vmin, vmax)]

    def width(self, s):
        labels = max(s.measure_text(t, TICK_SIZE) for _, t in self.ticks)
        return BAR_GAP + BAR_W + TICK_LEN + PAD + labels + PAD + text_height(s, LABEL_SIZE)

    def draw(self, s, band, plot):
        x, y, h = band.x + BAR_GAP, plot.y, plot.h
        steps = [1 - i / 255 for i in range(256)]  # the table itself, top entry at the top
        s.add_colormapped_image(steps, 1, 256, 0.0, 1.0, self.lut, True, x, y, BAR_W, h)
        s.add_path(rect_path(x, y, BAR_W, h), stroke_color=BLACK, stroke_width=0.8, close=True)
        right = x + BAR_W
        for value, label in self.ticks:
            ty = y + h * (self.vmax - value) / (self.vmax - self.vmin)
            s.add_path([(right, ty), (right + TICK_LEN, ty)], stroke_color=BLACK, stroke_width=0.8)
            put_text(s, right + TICK_LEN + PAD, ty, label, TICK_SIZE, valign="middle")
        put_vertical_text(s, band.x + band.w - text_height(s, LABEL_SIZE) / 2, y + h / 2, self.label, LABEL_SIZE)


class Axes:
    """One plot: data limits and their ticks, the decorations, and after place()
    the rectangles solve_layout reserved for each of them."""

    def __init__(self, xlim, ylim, title="", xlabel="", ylabel="", xticks=None, yticks=None, colorbar=None,
                 frame=True):
        """xticks and yticks default to nice_ticks over the limits; [] means none."""
        self.xlim, self.ylim = xlim, ylim
        self.title, self.xlabel, self.ylabel = title, xlabel, ylabel
        self.xticks = xticks if xticks is not None else [(v, minus(t)) for v, t in tc.nice_ticks(*xlim)]
        self.yticks = yticks if yticks is not None else [(v, minus(t)) for v, t in tc.nice_ticks(*ylim)]
        self.colorbar, self.frame = colorbar, frame

    def bands(self, s):
        """The nine band sizes solve_layout takes for this axes, from measured text."""
        tick_h = TICK_LEN + PAD + text_height(s, TICK_SIZE) if self.xticks else 0.0
        widths = [s.measure_text(t, TICK_SIZE) for _, t in self.yticks]
        # the last x tick label is centred on the right edge of the plot
        right_pad = s.measure_text(self.xticks[-1][1], TICK_SIZE) / 2 if self.xticks else 0.0
        return (label_height(s, self.title, TITLE_SIZE, "body-bold") + 2 * PAD if self.title else 0.0,
                label_height(s, self.xlabel, LABEL_SIZE) + PAD if self.xlabel else 0.0,
                label_height(s, self.ylabel, LABEL_SIZE) + PAD if self.ylabel else 0.0,
                tick_h,
                TICK_LEN + PAD + max(widths) if widths else 0.0,
                self.colorbar.width(s) if self.colorbar else 0.0,
                0.0, 0.0, right_pad)

    def place(self, rects):
        self.rects = rects
        p = rects.plot
        self.box = (p.x, p.y, p.w, p.h)
        self.ax = p.w / (self.xlim[1] - self.xlim[0])
        self.ay = -p.h / (self.ylim[1] - self.ylim[0])
        self.bx = p.x - self.ax * self.xlim[0]
        self.by = p.y + p.h - self.ay * self.ylim[0]

    @property
    def coeffs(self):
        """(ax, bx, ay, by): the data-to-page map of the fast paths."""
        return self.ax, self.bx, self.ay, self.by

    def x(self, value):
        return self.ax * value + self.bx

    def y(self, value):
        return self.ay * value + self.by

    def grid(self, s, x=True, y=True):
        x0, y0, w, h = self.box
        for value, _ in self.xticks if x else []:
            s.add_path([(self.x(value), y0), (self.x(value), y0 + h)], stroke_color=GRID, stroke_width=0.6)
        for value, _ in self.yticks if y else []:
            s.add_path([(x0, self.y(value)), (x0 + w, self.y(value))], stroke_color=GRID, stroke_width=0.6)

    def begin_clip(self, s):
        s.begin_group(1, 0, 0, 1, 0, 0, clip=self.box)

    def decorate(self, s):
        """Frame, ticks, tick labels, axis labels, title and colour bar."""
        r, (x0, y0, w, h) = self.rects, self.box
        for value, label in self.xticks:
            gx = self.x(value)
            s.add_path([(gx, y0 + h), (gx, y0 + h + TICK_LEN)], stroke_color=BLACK, stroke_width=0.8)
            put_text(s, gx, r.x_tick.y + TICK_LEN + PAD, label, TICK_SIZE, align="center", valign="top")
        for value, label in self.yticks:
            gy = self.y(value)
            s.add_path([(x0 - TICK_LEN, gy), (x0, gy)], stroke_color=BLACK, stroke_width=0.8)
            put_text(s, x0 - TICK_LEN - PAD, gy, label, TICK_SIZE, align="right", valign="middle")
        if self.frame:
            s.add_path(rect_path(x0, y0, w, h), stroke_color=BLACK, stroke_width=0.8, close=True)
        if self.title:
            put_text(s, x0 + w / 2, r.title.y + r.title.h - PAD, self.title, TITLE_SIZE, align="center",
                     valign="bottom", font="body-bold")
        if self.xlabel:
            put_text(s, x0 + w / 2, r.xlabel.y + r.xlabel.h, self.xlabel, LABEL_SIZE, align="center", valign="bottom")
        if self.ylabel:
            put_vertical_text(s, r.ylabel.x + label_height(s, self.ylabel, LABEL_SIZE) / 2, y0 + h / 2, self.ylabel,
                              LABEL_SIZE)
        if self.colorbar:
            self.colorbar.draw(s, r.cbar, r.plot)


def lay_out(width, height, axes, nrows=1, ncols=1, suptitle="", legend_w=0.0, equal=False, **options):
    """A scene with a white page, the axes placed by solve_layout, and the
    suptitle drawn; returns the scene and the solved layout. With equal, the
    one axes shows a data unit as long along x as along y (an image of square
    pixels, a map): the page height is chosen so that the plot area solve_layout
    leaves has that shape."""
    s = tc.Scene(width, height)
    suptitle_h = label_height(s, suptitle, TITLE_SIZE + 1, "body-bold") + 2 * PAD if suptitle else 0.0
    bands = [a.bands(s) for a in axes]

    def solve(page_height):
        return tc.solve_layout(width, page_height, nrows, ncols, bands, outer_margin=8.0, suptitle_h=suptitle_h,
                               legend_w=legend_w, **options)

    layout = solve(height)
    if equal:
        (a,) = axes
        plot = layout.axes[0].plot
        # the bands keep their sizes, so the plot grows by what the page grows
        height += plot.w * (a.ylim[1] - a.ylim[0]) / (a.xlim[1] - a.xlim[0]) - plot.h
        layout = solve(height)
        s = tc.Scene(width, height)
    s.add_path(rect_path(0, 0, width, height), fill_color=WHITE, close=True)
    for a, rects in zip(axes, layout.axes):
        a.place(rects)
    if suptitle:
        r = layout.suptitle
        put_text(s, r.x + r.w / 2, r.y + r.h - PAD, suptitle, TITLE_SIZE + 1, align="center", valign="bottom",
                 font="body-bold")
    return s, layout


def legend_size(s, entries, frame=False):
    """Width and height of a legend of (label, draw) entries."""
    rows = [label_metrics(s, label, TICK_SIZE) for label, _ in entries]
    return 24 + max(w for w, _, _ in rows) + 6, sum(a + d + 5 for _, a, d in rows) + (4 if frame else 0)


def legend(s, x, y, entries, frame=False):
    """Legend entries (label, draw) from (x, y) down, optionally in a framed
    white box; draw(s, x, y) paints the key centred on (x + 10, y)."""
    if frame:
        s.add_path(rect_path(x, y, *legend_size(s, entries, frame)), fill_color=(255, 255, 255, 220),
                   stroke_color=(160, 160, 160, 255), stroke_width=0.6, close=True)
        y += 2
    for label, draw in entries:
        _, ascent, descent = label_metrics(s, label, TICK_SIZE)
        baseline = y + 2.5 + ascent
        draw(s, x + 10, baseline - (ascent - descent) / 2)
        put_text(s, x + 24, baseline, label, TICK_SIZE)
        y += ascent + descent + 5


def line_key(colour, width=1.5, dash=None):
    return lambda s, x, y: s.add_path([(x - 9, y), (x + 9, y)], stroke_color=colour, stroke_width=width, dash=dash)


def marker_key(marker, diameter, colour, edge_color=None, edge_width=1.0):
    """The key of a marker set: one marker of the same shape, size and colours."""
    return lambda s, x, y: s.add_markers_xform([x], [y], 1, 0, 1, 0, marker, diameter, colour, edge_color=edge_color,
                                               edge_width=edge_width)


def patch_key(colour):
    return lambda s, x, y: s.add_path(rect_path(x - 7, y - 4, 14, 8), fill_color=colour, close=True)


# ---- figures --------------------------------------------------------------

@figure
def line_plot():
    """Two curves over 2,000 points each, with a grid, ticks, axis labels and a legend beside the plot."""
    ax = Axes((0, 4 * math.pi), (-1.25, 1.25), title="Sine and damped cosine", xlabel="x (radians)",
              ylabel="amplitude")
    s, layout = lay_out(480, 320, [ax], legend_w=110)
    n = 2000
    xs = [4 * math.pi * i / (n - 1) for i in range(n)]
    ax.grid(s)
    ax.begin_clip(s)
    s.add_line_xform(xs, [math.sin(x) for x in xs], *ax.coeffs, TAB10[0], stroke_width=1.6)
    s.add_line_xform(xs, [math.exp(-x / (2 * math.pi)) * math.cos(3 * x) for x in xs], *ax.coeffs, TAB10[1],
                     stroke_width=1.2, dash=[6, 3])
    s.end_group()
    ax.decorate(s)
    legend(s, layout.legend.x + 6, ax.box[1], [(r"$\sin x$", line_key(TAB10[0], 1.6)),
                                               (r"$e^{-x/2\pi} \cos 3x$", line_key(TAB10[1], 1.2, [6, 3]))])
    return s


@figure
def scatter():
    """Three clusters of 600 markers and a 400-point sweep coloured by its parameter, with a colour bar."""
    rng = random.Random(11)
    sweep = Colorbar("viridis", 0.0, 1.0, "sweep parameter t")
    ax = Axes((0, 10), (0, 8), title="Clusters and a colour-coded sweep", xlabel="feature 1",
              ylabel="feature 2", colorbar=sweep)
    s, _ = lay_out(480, 340, [ax])
    ax.grid(s)
    ax.begin_clip(s)
    clusters = (((2.5, 5.5, 0.7), TAB10[0], "o"), ((5.0, 2.5, 0.9), TAB10[1], "s"), ((7.8, 5.8, 0.6), TAB10[2], "^"))
    style = dict(edge_color=(0, 0, 0, 110), edge_width=0.4)
    for (cx, cy, spread), colour, marker in clusters:
        xs = [rng.gauss(cx, spread) for _ in range(600)]
        ys = [rng.gauss(cy, spread) for _ in range(600)]
        s.add_markers_xform(xs, ys, *ax.coeffs, marker, 5, colour[:3] + (150,), **style)
    table = tc.colormap_table("viridis")
    t = [i / 399 for i in range(400)]
    xs = [0.5 + 9 * v for v in t]
    ys = [1 + 6 * v + 0.8 * math.sin(12 * v) + rng.gauss(0, 0.15) for v in t]
    s.add_markers_xform_colored(xs, ys, *ax.coeffs, "D", 6, [table[round(v * 255)] + (230,) for v in t],
                                edge_color=WHITE, edge_width=0.5)
    s.end_group()
    ax.decorate(s)
    legend(s, ax.box[0] + 8, ax.box[1] + 6, [(f"cluster {name}", marker_key(marker, 6, colour[:3] + (150,), **style))
                                             for name, (_, colour, marker) in zip("ABC", clusters)], frame=True)
    return s


@figure
def filled_band():
    """A noisy signal and its model with a filled ±2σ band, beside the distribution of the model's values drawn as a
    band along y."""
    rng = random.Random(5)
    ax = Axes((0, 20), (-3, 3), xlabel="time (s)", ylabel="signal (mV)")
    ticks = [(v, "") for v, _ in tc.nice_ticks(-3, 3)]  # shared with the signal plot: no labels twice
    side = Axes((0, 1.2), (-3, 3), xlabel="density", yticks=ticks, xticks=list(tc.nice_ticks(0, 1.2, max_ticks=3)))
    s, _ = lay_out(480, 320, [ax, side], ncols=2, wspace=6, width_ratios=[4, 1],
                   suptitle="Model with a \u00b12\u03c3 band")
    n = 4000
    xs = [20 * i / (n - 1) for i in range(n)]
    model = [math.sin(x / 2) * (1 + x / 40) for x in xs]
    sigma = [0.35 * (1 + 0.8 * math.sin(x / 3) ** 2) for x in xs]
    ax.grid(s)
    ax.begin_clip(s)
    s.add_band_xform(xs, [m - 2 * d for m, d in zip(model, sigma)], [m + 2 * d for m, d in zip(model, sigma)],
                     *ax.coeffs, TAB10[0][:3] + (70,))
    s.add_line_xform(xs, [m + rng.gauss(0, 0.35) for m in model], *ax.coeffs, (110, 110, 110, 170), stroke_width=0.4)
    s.add_line_xform(xs, model, *ax.coeffs, TAB10[0], stroke_width=1.8)
    s.end_group()
    ax.decorate(s)
    # a kernel density of the model's values; its sequence runs along y
    ys = [-3 + 6 * i / 199 for i in range(200)]
    density = [sum(math.exp(-((y - m) / 0.15) ** 2 / 2) for m in model[::10]) for y in ys]
    peak = max(density)
    side.grid(s)
    side.begin_clip(s)
    s.add_band_xform(ys, [0.0] * 200, [d / peak for d in density], *side.coeffs, TAB10[3][:3] + (150,),
                     swap_axes=True)
    s.end_group()
    side.decorate(s)
    return s


@figure
def heat_map():
    """A 200 × 150 field through the registered colormap "magma", with a colour bar and a hole of missing data."""
    bar = Colorbar("magma", -2, 2, "amplitude")
    ax = Axes((-2, 2), (-1.5, 1.5), title="Interference of two point sources", xlabel="x (mm)", ylabel="y (mm)",
              colorbar=bar)
    s, _ = lay_out(480, 330, [ax], equal=True)
    w, h = 200, 150
    values = []
    for r in range(h):
        y = -1.5 + 3 * (r + 0.5) / h
        for c in range(w):
            x = -2 + 4 * (c + 0.5) / w
            v = math.cos(6 * math.hypot(x + 0.6, y)) + math.cos(6 * math.hypot(x - 0.6, y))
            values.append(math.nan if math.hypot(x - 1.4, y + 0.9) < 0.25 else v)
    # data row 0 is y = -1.5, the lower edge; no grid, so the hole shows the page
    s.add_colormapped_image(values, w, h, -2.0, 2.0, bar.lut, False, *ax.box)
    ax.decorate(s)
    put_text(s, ax.x(1.4), ax.y(-0.9), "no data", TICK_SIZE - 1, align="center", valign="middle",
             color=(90, 90, 90, 255))
    return s


def circle(cx, cy, r, start=0.0, n=180):
    """A circle as a point list, clockwise on the page, from the angle start."""
    return [(cx + r * math.cos(start + 2 * math.pi * i / n), cy + r * math.sin(start + 2 * math.pi * i / n))
            for i in range(n)]


@figure
def bar_chart():
    """A grouped bar chart with error bars and value captions, beside a two-set overlap diagram drawn once under
    each fill rule."""
    groups = ["control", "A", "B", "C", "D"]
    series = [("2024", [4.1, 5.6, 3.2, 6.8, 5.0], [0.3, 0.5, 0.4, 0.6, 0.4]),
              ("2025", [4.4, 6.3, 3.9, 7.4, 4.6], [0.4, 0.4, 0.3, 0.5, 0.5]),
              ("2026", [4.0, 7.1, 4.4, 8.2, 5.3], [0.3, 0.6, 0.4, 0.5, 0.3])]
    bars = Axes((-0.6, len(groups) - 0.4), (0, 10), title="Yield by treatment", xlabel="treatment",
                ylabel="yield (t/ha)", xticks=list(enumerate(groups)))
    venn = Axes((-2, 2), (-1.6, 1.6), title="Significant effects, 2025 and 2026", xticks=[], yticks=[], frame=False)
    s, _ = lay_out(600, 320, [bars, venn], ncols=2, wspace=18, width_ratios=[1.7, 1],
                   suptitle="Field trial over three seasons")
    bars.grid(s, x=False)
    width = 0.26
    bars.begin_clip(s)
    for k, (_, means, errs) in enumerate(series):
        for i, (m, e) in enumerate(zip(means, errs)):
            xc = i + (k - 1) * width
            x0, x1 = bars.x(xc - width / 2), bars.x(xc + width / 2)
            s.add_path(rect_path(x0, bars.y(m), x1 - x0, bars.y(0) - bars.y(m)), fill_color=TAB10[k], close=True)
            px = bars.x(xc)
            s.add_path([(px, bars.y(m - e)), (px, bars.y(m + e))], stroke_color=BLACK, stroke_width=0.8)
            for v in (m - e, m + e):
                s.add_path([(px - 2.5, bars.y(v)), (px + 2.5, bars.y(v))], stroke_color=BLACK, stroke_width=0.8)
    s.end_group()
    for k, (_, means, errs) in enumerate(series):
        for i, (m, e) in enumerate(zip(means, errs)):
            put_text(s, bars.x(i + (k - 1) * width), bars.y(m + e) - 2, f"{m:.1f}", TICK_SIZE - 2.5, align="center",
                     color=(60, 60, 60, 255))
    bars.decorate(s)
    legend(s, bars.box[0] + 6, bars.box[1] + 4, [(name, patch_key(TAB10[k])) for k, (name, _, _) in enumerate(series)])

    # Both circles as one polygon, joined by a seam inside their overlap that
    # runs there and back: nonzero fills their union, evenodd leaves the
    # overlap out, so the overlap keeps the paler tone of the union alone.
    cx, cy, scale = venn.x(0), venn.y(0), venn.coeffs[0]
    r, d = 1.15 * scale, 0.62 * scale
    both = circle(cx - d, cy, r) + [(cx - d + r, cy)] + circle(cx + d, cy, r, start=math.pi) + [(cx + d - r, cy)]
    s.add_path(both, fill_color=(148, 103, 189, 80), fill_rule="nonzero", close=True)
    s.add_path(both, fill_color=(148, 103, 189, 140), fill_rule="evenodd", close=True)
    for x in (cx - d, cx + d):
        s.add_path(circle(x, cy, r), stroke_color=(90, 50, 130, 255), stroke_width=1.0, close=True)
    for label, count, x in (("2025 only", "41", cx - d - 0.5 * r), ("both", "118", cx),
                            ("2026 only", "63", cx + d + 0.5 * r)):
        put_text(s, x, cy - 3, label, TICK_SIZE - 1, align="center", color=(60, 40, 80, 255))
        put_text(s, x, cy + 12, count, TITLE_SIZE, align="center", font="body-bold")
    for year, x in (("2025", cx - d - 0.6 * r), ("2026", cx + d + 0.6 * r)):
        put_text(s, x, cy - r - 4, year, LABEL_SIZE, align="center", font="body-bold", color=(90, 50, 130, 255))
    venn.decorate(s)
    return s


def spots_field(x0, x1, y0, y1, nx, ny, spots):
    """Intensity of Gaussian spots (x, y, sigma, peak) over a grid, row 0 at y0."""
    values = []
    for r in range(ny):
        y = y0 + (y1 - y0) * (r + 0.5) / ny
        near = [sp for sp in spots if abs(sp[1] - y) < 4 * sp[2]]
        for c in range(nx):
            x = x0 + (x1 - x0) * (c + 0.5) / nx
            v = 0.04 + 0.02 * math.sin(x * 0.7) * math.cos(y * 0.9)
            for sx, sy, sigma, peak in near:
                dx = x - sx
                if abs(dx) < 4 * sigma:
                    v += peak * math.exp(-(dx * dx + (y - sy) ** 2) / (2 * sigma * sigma))
            values.append(v)
    return values


@figure
def image_plot():
    """A simulated fluorescence image with a colour bar and an inset, clipped to its frame, magnifying a close pair
    of spots."""
    rng = random.Random(3)
    pair = [(10.6, 8.3, 0.3, 0.75), (11.4, 8.8, 0.3, 0.6)]  # the close pair the inset magnifies
    spots = pair.copy()
    while len(spots) < 45:
        x, y = rng.uniform(1, 39), rng.uniform(1, 29)
        if math.hypot(x - 11, y - 8.5) > 3.5:
            spots.append((x, y, rng.uniform(0.5, 1.1), rng.uniform(0.25, 0.8)))
    bar = Colorbar("inferno", 0.0, 1.0, "intensity (a.u.)")
    ax = Axes((0, 40), (0, 30), title="Labelled vesicles", xlabel="x (\u00b5m)", ylabel="y (\u00b5m)", colorbar=bar)
    s, _ = lay_out(480, 360, [ax], equal=True)
    s.add_colormapped_image(spots_field(0, 40, 0, 30, 200, 150, spots), 200, 150, 0.0, 1.0, bar.lut, False, *ax.box)
    ax.decorate(s)

    # The inset shows [9.5, 12.5] x [7.3, 9.7] four times larger, from a finer
    # grid that overshoots the window: the group's clip trims it to the frame.
    zx0, zx1, zy0, zy1, margin = 9.5, 12.5, 7.3, 9.7, 1.0
    px0, py0 = ax.x(zx0), ax.y(zy1)
    pw, ph = ax.x(zx1) - px0, ax.y(zy0) - py0
    ix, iy, iw, ih = ax.box[0] + ax.box[2] - 4 * pw - 10, ax.box[1] + 10, 4 * pw, 4 * ph
    k = iw / (zx1 - zx0)
    fine = spots_field(zx0 - margin, zx1 + margin, zy0 - margin, zy1 + margin, 150, 132, spots)
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(ix, iy, iw, ih))
    s.add_colormapped_image(fine, 150, 132, 0.0, 1.0, bar.lut, False, ix - margin * k, iy - margin * k,
                            iw + 2 * margin * k, ih + 2 * margin * k)
    s.end_group()
    light = (235, 235, 235, 255)
    s.add_path(rect_path(ix, iy, iw, ih), stroke_color=light, stroke_width=1.2, close=True)
    s.add_path(rect_path(px0, py0, pw, ph), stroke_color=light, stroke_width=0.9, close=True)
    s.add_path([(px0 + pw, py0), (ix, iy)], stroke_color=light, stroke_width=0.6, dash=[3, 2])
    s.add_path([(px0 + pw, py0 + ph), (ix, iy + ih)], stroke_color=light, stroke_width=0.6, dash=[3, 2])
    put_text(s, ix + iw - 4, iy + ih - 4, "\u00d74", TICK_SIZE, align="right", valign="bottom", color=light)
    return s


@figure
def dense_data():
    """A 200,000-step random walk with its running spread as a band and 3,000 sampled steps coloured by the local
    trend."""
    rng = random.Random(7)
    n = 200_000
    walk, y = [], 0.0
    for _ in range(n):
        y += rng.gauss(0, 1)
        walk.append(y)
    xs = [i / 1000 for i in range(n)]  # thousands of steps
    trend_bar = Colorbar("coolwarm", -1, 1, "trend over 2,000 steps")
    ax = Axes((0, 200), nice_limits(min(walk) - 60, max(walk) + 60), title="Random walk, 200,000 steps",
              xlabel="step (thousands)", ylabel="position", colorbar=trend_bar)
    s, _ = lay_out(480, 330, [ax])
    ax.grid(s)
    ax.begin_clip(s)
    every = list(range(0, n, 2000))
    spread = [2 * math.sqrt(2000)] * len(every)
    s.add_band_xform([xs[i] for i in every], [walk[i] - d for i, d in zip(every, spread)],
                     [walk[i] + d for i, d in zip(every, spread)], *ax.coeffs, TAB10[2][:3] + (60,))
    picks = sorted(rng.randrange(2000, n - 2000) for _ in range(3000))
    table = tc.colormap_table("coolwarm")
    colours = []
    for i in picks:
        trend = (walk[i + 1000] - walk[i - 1000]) / (2 * math.sqrt(2000))  # in standard deviations
        colours.append(table[min(255, max(0, round((trend + 1) / 2 * 255)))] + (200,))
    s.add_markers_xform_colored([xs[i] for i in picks], [walk[i] for i in picks], *ax.coeffs, "o", 5, colours)
    # the walk itself last, over its samples, so that every step stays visible
    s.add_line_xform(xs, walk, *ax.coeffs, (40, 40, 40, 255), stroke_width=0.35, simplify=False)
    s.end_group()
    ax.decorate(s)
    return s


@figure
def math_labels():
    """Damped oscillations with math axis labels (an accent, a radical, a coloured term), a displayed sum
    with limits over a fraction and a matrix in the title, and a legend of formulas."""
    curves = [
        (r"$e^{-t/\tau}\cos\omega t$, $\tau = 4$", TAB10[0], lambda t: math.exp(-t / 4) * math.cos(3 * t)),
        (r"$\alpha_1 \sin^2 \omega t - \beta_{\max}$", TAB10[3], lambda t: 0.9 * math.sin(1.3 * t) ** 2 - 0.45),
        (r"$\sum_{k=1}^{3} \frac{\sin k t}{k}$", TAB10[2],
         lambda t: sum(math.sin(k * t) / k for k in range(1, 4)) * 0.6),
    ]
    title = (r"Energy $E = \displaystyle\sum_{i=1}^{n} \frac{1}{2} m_i "
             r"\left(\begin{matrix} v_x \\ v_y \end{matrix}\right)^2$ over $\Delta t$")
    ax = Axes((0, 10), (-1.25, 1.25), title=title, xlabel=r"Time $t$ / $\mathrm{s}$",
              ylabel=r"Amplitude $\hat{x}(t)$ / $\sqrt{\mathrm{W}}$, $\textcolor{#d62728}{\sigma^2_x} \approx 0.2$")
    s, _ = lay_out(480, 360, [ax])
    ts = [10 * i / 599 for i in range(600)]
    ax.grid(s)
    ax.begin_clip(s)
    for _, colour, f in curves:
        s.add_line_xform(ts, [f(t) for t in ts], *ax.coeffs, colour, stroke_width=1.5)
    s.end_group()
    ax.decorate(s)
    entries = [(text, line_key(colour)) for text, colour, _ in curves]
    width, _ = legend_size(s, entries, frame=True)
    legend(s, ax.box[0] + ax.box[2] - width - 8, ax.box[1] + 6, entries, frame=True)
    return s


# ---- index page -----------------------------------------------------------

ORDER = ["png", "svg", "pdf", "gif", "apng"]
PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>tessivor-core gallery</title>
<style>
body {{ font-family: sans-serif; margin: 2em; color: #222; }}
section {{ margin-bottom: 3em; }}
.row {{ display: flex; gap: 1.5em; flex-wrap: wrap; align-items: flex-start; }}
figure {{ margin: 0; flex: 1 1 22em; max-width: 40em; }}
figure img, figure object {{ width: 100%; border: 1px solid #ccc; }}
figcaption {{ font-size: 0.9em; color: #555; }}
</style></head><body>
<h1>tessivor-core gallery</h1>
<p>Every figure as each exporter wrote it, side by side.</p>
{sections}
</body></html>
"""


@figure
def growing_histogram():
    """An animation of 24 frames: the histogram of 3,000 normal samples as they arrive."""
    rng = random.Random(5)
    samples = [rng.gauss(0, 1) for _ in range(3000)]
    frames = []
    for k in range(1, 25):
        n = round(3000 * (k / 24) ** 2)
        edges, counts = tc.histogram(samples[:n], 30, range=(-4, 4))
        ax = Axes((-4, 4), (0, 400), title=f"{n:,} samples of a normal distribution", xlabel="value",
                  ylabel="count")
        s, _ = lay_out(420, 280, [ax])
        ax.grid(s, x=False)
        ax.begin_clip(s)
        for lo, hi, count in zip(edges, edges[1:], counts):
            s.add_path(rect_path(ax.x(lo), ax.y(count), ax.x(hi) - ax.x(lo), ax.y(0) - ax.y(count)),
                       fill_color=TAB10[0], stroke_color=WHITE, stroke_width=0.5, close=True)
        s.end_group()
        ax.decorate(s)
        frames.append(s)
    return frames


def index_page(folder, figures):
    """The HTML page listing, per figure, every file it produced."""
    sections = []
    for build in figures:
        name = build.__name__
        files = sorted(folder.glob(name + ".*"), key=lambda p: (ORDER + [p.suffix[1:]]).index(p.suffix[1:]))
        png = folder / f"{name}.png"
        # the PDF viewer gets the page's proportions, read from the PNG's header
        aspect = "{} / {}".format(*struct.unpack(">II", png.read_bytes()[16:24])) if png.exists() else "3 / 2"
        cells = []
        for path in files:
            src = html.escape(path.name)
            caption = f'<figcaption><a href="{src}">{src}</a> ({path.stat().st_size // 1024} KiB)</figcaption>'
            if path.suffix == ".pdf":
                body = (f'<object data="{src}" type="application/pdf" style="aspect-ratio: {aspect}">'
                        f'<a href="{src}">{src}</a></object>')
            else:
                body = f'<img src="{src}" alt="{html.escape(name)} ({path.suffix[1:].upper()})">'
            cells.append(f"<figure>{body}{caption}</figure>")
        sections.append(f'<section><h2>{html.escape(name)}</h2><p>{html.escape(build.__doc__.strip())}</p>'
                        f'<div class="row">{"".join(cells)}</div></section>')
    return PAGE.format(sections="\n".join(sections))


def main():
    folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "out")
    folder.mkdir(parents=True, exist_ok=True)
    for build in FIGURES:
        print(f"{build.__name__}: wrote {', '.join(save(build(), build.__name__, folder))}")
    (folder / "index.html").write_text(index_page(folder, FIGURES), encoding="utf-8")
    print(f"gallery page: {folder / 'index.html'}")


if __name__ == "__main__":
    main()
