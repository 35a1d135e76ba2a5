"""PDF export of one busy figure, against matplotlib's PDF backend.

The figure is 864 x 648 pt (2400 x 1800 px at 200 dpi): a 1,000,000-point
line, 100,000 circle markers with an edge, a 200 x 150 heatmap, a filled band
and a title, axis labels and tick labels. We time Scene.to_pdf; matplotlib
(run as a black box, as a mature plotting library's PDF export) times
savefig(format="pdf") of the same content, its figure already built. Both
sizes and the ratios are printed. Best of a few runs each. Both files are
then drawn by poppler's pdftoppm, whose processor time is what a viewer pays
to show them.
"""
import io
import os
import resource
import shutil
import subprocess
import tempfile
import time

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
import numpy as np  # noqa: E402

import _tessivor_core as tc  # noqa: E402
from timing import best  # noqa: E402

W, H = 864, 648
N_LINE, N_MARKERS = 1_000_000, 100_000
PLOT = (72, 54, 792, 540)  # x0, y0, x1, y1 of the plot area in points, y down
XLIM, YLIM = (0.0, 10.0), (-4.0, 4.0)


def data():
    rng = np.random.default_rng(0)
    lx = np.linspace(0, 10, N_LINE)
    ly = np.sin(lx * 3) + np.cumsum(rng.normal(scale=0.002, size=N_LINE))
    mx, my = rng.uniform(0, 10, N_MARKERS), rng.normal(size=N_MARKERS)
    bx = np.linspace(0, 10, 400)
    lo, hi = np.sin(bx) - 2.5, np.sin(bx) - 1.5
    field = np.sin(np.linspace(0, 6, 200))[None, :] * np.cos(np.linspace(0, 4, 150))[:, None]
    return lx, ly, mx, my, bx, lo, hi, field


def coefficients():
    x0, y0, x1, y1 = PLOT
    ax = (x1 - x0) / (XLIM[1] - XLIM[0])
    ay = -(y1 - y0) / (YLIM[1] - YLIM[0])
    return ax, x0 - ax * XLIM[0], ay, y1 - ay * YLIM[0]


def our_scene(d):
    lx, ly, mx, my, bx, lo, hi, field = d
    ax, bx_, ay, by = coefficients()
    x0, y0, x1, y1 = PLOT
    s = tc.Scene(W, H)
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(x0, y0, x1 - x0, y1 - y0))
    lut = tc.colormap_rgba_lut(tc.colormap_table("viridis"), 255)
    s.add_colormapped_image(((field + 1) / 2).ravel().tolist(), 200, 150, 0.0, 1.0, lut, True, 520, 80, 240, 180)
    s.add_band_xform(bx, lo, hi, ax, bx_, ay, by, (44, 160, 44, 90))
    s.add_line_xform(lx, ly, ax, bx_, ay, by, (31, 119, 180, 255), stroke_width=0.8)
    s.add_markers_xform(mx, my, ax, bx_, ay, by, "o", 3, (255, 127, 14, 180), edge_color=(0, 0, 0, 255),
                        edge_width=0.3)
    s.end_group()
    s.add_path([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], stroke_color=(0, 0, 0, 255), stroke_width=0.8, close=True)
    for v in range(11):
        x = ax * v + bx_
        s.add_path([(x, y1), (x, y1 + 4)], stroke_color=(0, 0, 0, 255), stroke_width=0.8)
        s.add_text(x - 3, y1 + 16, str(v), 10)
    for v in range(-4, 5):
        y = ay * v + by
        s.add_path([(x0 - 4, y), (x0, y)], stroke_color=(0, 0, 0, 255), stroke_width=0.8)
        s.add_text(x0 - 22, y + 4, str(v), 10)
    s.add_text(380, 40, "A busy figure", 14)
    s.add_text(410, 580, "time (s)", 10)
    s.add_text(20, 300, "signal", 10)
    return s


def matplotlib_figure(d):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    lx, ly, mx, my, bx, lo, hi, field = d
    x0, y0, x1, y1 = PLOT
    fig = plt.figure(figsize=(W / 72, H / 72), dpi=200)
    ax = fig.add_axes([x0 / W, 1 - y1 / H, (x1 - x0) / W, (y1 - y0) / H])
    ax.set_xlim(*XLIM)
    ax.set_ylim(*YLIM)
    ax.imshow(field, extent=(6.1, 9.4, 1.4, 3.8), aspect="auto", cmap="viridis")
    ax.fill_between(bx, lo, hi, color=(44 / 255, 160 / 255, 44 / 255, 90 / 255), linewidth=0)
    ax.plot(lx, ly, color=(31 / 255, 119 / 255, 180 / 255), linewidth=0.8)
    ax.scatter(mx, my, s=9, c=[(1, 127 / 255, 14 / 255, 180 / 255)], edgecolors="black", linewidths=0.3)
    ax.set_title("A busy figure")
    ax.set_xlabel("time (s)")
    ax.set_ylabel("signal")
    return fig


def poppler_draw_seconds(pdf, repeat=2):
    """The least processor time (user + system) pdftoppm takes to draw the
    file at 72 dpi: what a viewer pays to show it. None without poppler."""
    if shutil.which("pdftoppm") is None:
        return None
    times = []
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "figure.pdf")
        with open(path, "wb") as f:
            f.write(pdf)
        for _ in range(repeat):
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            subprocess.run(["pdftoppm", "-r", "72", "-png", "-singlefile", path, os.path.join(tmp, "page")],
                           check=True)
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            times.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    return min(times)


def main():
    d = data()
    t0 = time.perf_counter()
    scene = our_scene(d)
    build = time.perf_counter() - t0
    ours, pdf = best(lambda: scene.to_pdf())
    tagged, tagged_pdf = best(lambda: scene.to_pdf(tagged=True, title="A busy figure"))

    print(f"figure: {W} x {H} pt, {N_LINE:,}-point line, {N_MARKERS:,} markers, a heatmap, a band, labels")
    print(f"scene build                 {build * 1e3:9.1f} ms")
    print(f"to_pdf                      {ours * 1e3:9.1f} ms   {len(pdf) / 1e6:7.3f} MB")
    print(f"to_pdf (tagged)             {tagged * 1e3:9.1f} ms   {len(tagged_pdf) / 1e6:7.3f} MB")
    drawn = poppler_draw_seconds(pdf)
    if drawn is not None:
        print(f"drawn by poppler (pdftoppm) {drawn * 1e3:9.1f} ms cpu")
    try:
        fig = matplotlib_figure(d)
    except ImportError:
        print("matplotlib is not installed (pip install matplotlib): the peer is not measured")
        return

    def peer_export():
        buf = io.BytesIO()
        fig.savefig(buf, format="pdf")
        return buf.getvalue()

    peer, peer_pdf = best(peer_export, repeat=2)
    print(f"matplotlib savefig(pdf)     {peer * 1e3:9.1f} ms   {len(peer_pdf) / 1e6:7.3f} MB")
    print(f"speed ratio (peer / ours)   {peer / ours:9.2f}x   (target >= 10)")
    print(f"size ratio (ours / peer)    {len(pdf) / len(peer_pdf):9.3f}    (target <= 1)")
    peer_drawn = poppler_draw_seconds(peer_pdf)
    if drawn is not None:
        print(f"peer drawn by poppler       {peer_drawn * 1e3:9.1f} ms cpu")
        print(f"drawing ratio (ours / peer) {drawn / peer_drawn:9.2f}    (target <= 1)")


if __name__ == "__main__":
    main()
