"""The speed table: every row at 8 threads and at 1 thread, in one run.

    python bench/run.py [--threads N ...] [--repeat R]

Rows (ratio = peer time / ours; above 1 we are faster):
- the whole figure, scene build + to_png, against matplotlib's Agg backend
  making the same figure and saving it (new figure + savefig);
- to_png of the built figure against savefig of a figure drawn once before;
- the PNG of the same 2400 x 1800 pixels (a one-image scene + to_png) against
  Pillow at compress_level 6, with the file-size ratio;
- histogram of 1e7 float64 values into 100 bins against numpy.histogram (and
  the same values given as a list, for reference);
- gaussian_kde of 1e5 samples on 2000 grid values against scipy.

The figure is 864 x 648 pt at 200 dpi (2400 x 1800 px): a 1,000,000-point
line, 100,000 circle markers with an edge, an image, a band and 30 labels.

Our worker count is fixed when the pool starts, so each thread count runs in a
child process of its own; each child times ours and the peer alternately and
keeps the best of R runs of each. The peers run in every child, so a ratio
compares two times taken side by side. On a machine that other work shares,
the 8-thread rows measure the machine's load as much as the code: run it as
`nice -n -20 python bench/run.py` (as root) so that both sides get the cores.
"""
import argparse
import io
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))

W_PT, H_PT, DPI = 864, 648, 200
N_LINE, N_MARKERS, N_BAND, N_LABELS = 1_000_000, 100_000, 10_000, 30
PLOT = (60, 30, 780, 580)  # x, y, w, h of the plot area in points
XLIM, YLIM = (0.0, 10.0), (-4.0, 4.0)

ROWS = [
    ("figure", "whole figure, build + to_png", "matplotlib Agg, new figure + savefig", (10, 3)),
    ("to_png", "to_png of the built figure", "savefig after one draw", (15, 2.5)),
    ("png", "PNG of the same 2400 x 1800 pixels", "Pillow, level 6", (6, 1.1)),
    ("histogram", "histogram, 1e7 float64 values, 100 bins", "numpy.histogram", (4, 1.5)),
    ("kde", "gaussian_kde, 1e5 samples x 2000 grid", "scipy gaussian_kde", (20, 3)),
]


def data():
    import numpy as np
    rng = np.random.default_rng(0)
    d = {}
    d["lx"] = np.linspace(0, 10, N_LINE)
    d["ly"] = np.sin(d["lx"] * 3) + np.cumsum(rng.normal(scale=0.003, size=N_LINE))
    d["mx"], d["my"] = rng.uniform(0, 10, N_MARKERS), rng.normal(size=N_MARKERS)
    d["bx"] = np.linspace(0, 10, N_BAND)
    d["blo"] = np.sin(d["bx"]) - 3.0
    d["bhi"] = d["blo"] + 0.5 + 0.3 * np.cos(d["bx"] * 5)
    w, h = 400, 300
    yy, xx = np.mgrid[0:h, 0:w]
    img = np.stack([xx * 255 // w, yy * 255 // h, 255 - xx * 255 // w, np.full_like(xx, 200)], axis=-1)
    d["img"] = img.astype(np.uint8)
    d["labels"] = [(0.3 + (k % 6) * 1.6, -3.5 + (k // 6) * 1.6, f"label {k}: {k * 0.0123:.4f}")
                   for k in range(N_LABELS)]
    return d


# ---------------------------------------------------------------- our figure

def our_figure(tc, d):
    x0, y0, w, h = PLOT
    ax = w / (XLIM[1] - XLIM[0])
    bx = x0 - XLIM[0] * ax
    ay = -h / (YLIM[1] - YLIM[0])
    by = y0 + h - YLIM[0] * ay
    s = tc.Scene(W_PT, H_PT)
    s.add_path([(0, 0), (W_PT, 0), (W_PT, H_PT), (0, H_PT)], fill_color=(255, 255, 255, 255), close=True)
    s.begin_group(1, 0, 0, 1, 0, 0, clip=PLOT)
    s.add_band_xform(d["bx"], d["blo"], d["bhi"], ax, bx, ay, by, (44, 160, 44, 100))
    s.add_line_xform(d["lx"], d["ly"], ax, bx, ay, by, (31, 119, 180, 255), stroke_width=0.8)
    s.add_markers_xform(d["mx"], d["my"], ax, bx, ay, by, "o", 3, (255, 127, 14, 180),
                        edge_color=(0, 0, 0, 255), edge_width=0.3)
    img = d["img"]
    # The image covers data x 6..9, y 1..3.5.
    s.add_image(img.tobytes(), img.shape[1], img.shape[0], ax * 6 + bx, ay * 3.5 + by, ax * 3, -ay * 2.5)
    for x, y, text in d["labels"]:
        s.add_text(ax * x + bx, ay * y + by, text, 10)
    s.end_group()
    s.add_path([(x0, y0), (x0 + w, y0), (x0 + w, y0 + h), (x0, y0 + h)], stroke_color=(0, 0, 0, 255), close=True)
    return s


# ---------------------------------------------------------------- the peer's figure

def mpl_figure(plt, d):
    x0, y0, w, h = PLOT
    fig = plt.figure(figsize=(W_PT / 72, H_PT / 72), dpi=DPI)
    ax = fig.add_axes([x0 / W_PT, 1 - (y0 + h) / H_PT, w / W_PT, h / H_PT])
    ax.set_xlim(*XLIM)
    ax.set_ylim(*YLIM)
    ax.set_xticks([])
    ax.set_yticks([])
    ax.fill_between(d["bx"], d["blo"], d["bhi"], color=(44 / 255, 160 / 255, 44 / 255, 100 / 255), lw=0)
    ax.plot(d["lx"], d["ly"], color=(31 / 255, 119 / 255, 180 / 255), lw=0.8)
    ax.scatter(d["mx"], d["my"], s=9, marker="o", color=(1, 127 / 255, 14 / 255, 180 / 255), edgecolors="black",
               linewidths=0.3)
    ax.imshow(d["img"], extent=(6, 9, 1, 3.5), aspect="auto", interpolation="nearest")
    for x, y, text in d["labels"]:
        ax.text(x, y, text, fontsize=10)
    return fig


# ---------------------------------------------------------------- timing

def interleaved(ours, peer, repeat):
    """Best time of each over `repeat` alternating runs."""
    t_ours, t_peer = [], []
    for _ in range(repeat):
        t0 = time.perf_counter()
        ours()
        t_ours.append(time.perf_counter() - t0)
        t0 = time.perf_counter()
        peer()
        t_peer.append(time.perf_counter() - t0)
    return min(t_ours), min(t_peer)


def child(repeat):
    os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
    import numpy as np
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from PIL import Image
    from scipy import stats
    import _tessivor_core as tc

    d = data()
    out = {}

    # Whole figure.
    def ours_figure():
        return our_figure(tc, d).to_png(dpi=DPI)

    def peer_figure():
        fig = mpl_figure(plt, d)
        buf = io.BytesIO()
        fig.savefig(buf, format="png", dpi=DPI)
        plt.close(fig)

    out["figure"] = interleaved(ours_figure, peer_figure, repeat)

    # Build alone, for the profile.
    t_build = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        our_figure(tc, d)
        t_build.append(time.perf_counter() - t0)
    out["build"] = min(t_build)

    # to_png of a built figure.
    scene = our_figure(tc, d)
    fig = mpl_figure(plt, d)
    fig.canvas.draw()
    png = scene.to_png(dpi=DPI)

    def peer_savefig():
        fig.savefig(io.BytesIO(), format="png", dpi=DPI)

    out["to_png"] = interleaved(lambda: scene.to_png(dpi=DPI), peer_savefig, repeat)
    plt.close(fig)

    # The same pixels through the PNG encoder alone.
    img = Image.open(io.BytesIO(png))
    img.load()
    assert img.size == (2400, 1800), img.size
    rgba = img.tobytes()
    one = tc.Scene(2400, 1800)
    one.add_image(rgba, 2400, 1800, 0, 0, 2400, 1800)
    ours_png = one.to_png(dpi=72)
    assert Image.open(io.BytesIO(ours_png)).tobytes() == rgba

    def pillow():
        buf = io.BytesIO()
        img.save(buf, "PNG", compress_level=6)
        return buf

    out["png"] = interleaved(lambda: one.to_png(dpi=72), pillow, repeat)
    out["png_size"] = len(ours_png) / len(pillow().getvalue())

    # Histogram.
    rng = np.random.default_rng(1)
    values = rng.normal(size=10_000_000)
    out["histogram"] = interleaved(lambda: tc.histogram(values, 100), lambda: np.histogram(values, bins=100), repeat)
    as_list = values.tolist()
    t0 = time.perf_counter()
    tc.histogram(as_list, 100)
    out["histogram_list"] = time.perf_counter() - t0
    del as_list

    # Kernel density.
    samples = rng.normal(size=100_000)
    grid = np.linspace(-5, 5, 2000)
    s_list, g_list = samples.tolist(), grid.tolist()
    h = 0.2
    kde = stats.gaussian_kde(samples, bw_method=h / np.std(samples, ddof=1))
    ours = np.array(tc.gaussian_kde(s_list, g_list, h))
    rel = float(np.max(np.abs(ours - kde(grid)) / np.abs(kde(grid))))
    out["kde"] = interleaved(lambda: tc.gaussian_kde(s_list, g_list, h), lambda: kde(grid), max(1, repeat // 2))
    out["kde_rel"] = rel
    print(json.dumps(out))


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--threads", type=int, nargs="+", default=[8, 1], help="our worker counts (default 8 1)")
    p.add_argument("--repeat", type=int, default=5, help="timed runs of each side (default 5)")
    p.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    args = p.parse_args()
    if args.child:
        child(args.repeat)
        return

    results = {}
    for n in args.threads:
        env = dict(os.environ, TESSIVOR_NUM_THREADS=str(n), OPENBLAS_NUM_THREADS="1")
        r = subprocess.run([sys.executable, os.path.abspath(__file__), "--child", "--repeat", str(args.repeat)],
                           env=env, stdout=subprocess.PIPE, check=True, text=True)
        results[n] = json.loads(r.stdout.strip().splitlines()[-1])

    try:
        load = os.getloadavg()[0]
    except OSError:
        load = float("nan")
    print(f"load average at the end: {load:.1f}; best of {args.repeat} interleaved runs; ratio = peer / ours")
    head = f"{'work':<42} {'peer':<40}"
    for n in args.threads:
        head += f" {f'{n} thr: ours ms':>16} {'peer ms':>9} {'ratio':>6} {'target':>6}"
    print(head)
    for key, name, peer, targets in ROWS:
        line = f"{name:<42} {peer:<40}"
        for n in args.threads:
            ours, ref = results[n][key]
            target = targets[0] if n > 1 else targets[1]
            mark = "ok" if ref / ours >= target else "--"
            line += f" {ours * 1e3:16.1f} {ref * 1e3:9.1f} {ref / ours:6.2f} {target:>4} {mark}"
        print(line)
    for n in args.threads:
        r = results[n]
        print(f"{n} thr: figure build alone {r['build'] * 1e3:.1f} ms; PNG size ours / Pillow {r['png_size']:.4f}; "
              f"histogram of a list {r['histogram_list'] * 1e3:.1f} ms; kde max rel. diff to scipy {r['kde_rel']:.1e}")


if __name__ == "__main__":
    main()
