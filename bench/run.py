"""The speed table: every row at 8 threads and at 1 thread, in one run.

    python bench/run.py [--threads N ...] [--repeat R] [--heavy]

matplotlib is the peer of the figure rows and is not a test requirement:
install it into the project environment first (.venv/bin/pip install
matplotlib).

Rows (ratio = peer time / ours; above 1 we are faster):
- the whole figure, scene build + to_png, against matplotlib's Agg backend
  making the same figure and saving it (new figure + savefig);
- to_png of the built figure against savefig of a figure drawn once before;
- the PNG of the same 2400 x 1800 pixels (a one-image scene + to_png) against
  Pillow at compress_level 6, with the file-size ratio;
- histogram of 1e7 float64 values into 100 bins against numpy.histogram (and
  the same values given as a list, for reference);
- gaussian_kde of 1e5 samples on 2000 grid values against scipy;
- dense drawings on a 2000 x 2000 px page (a scene of 2000 x 2000 pt at
  72 dpi), scene build + to_png against matplotlib Agg drawing the same
  (figure + plot + savefig): one path of 3,000 and one of 30,000 random
  segments (uniform points joined in order, 1 px wide), and an unsimplified
  random walk of 1,000,000 points; with --heavy also one path of 300,000
  random segments 0.5 px wide, which takes up to minutes on each side
  (matplotlib draws it only with its agg.path.chunksize set, so it gets
  10,000), and the growth of our time from 30,000 to 300,000 segments;
- a figure holding one colormapped 4000 x 4000 image, scene build (the
  colour mapping included) + to_png at 200 dpi, against matplotlib's imshow
  of the same values in a new figure + savefig; also our own speed-up, the
  1-thread time over the 8-thread time;
- a zig-zag of 6,000 segments running 500 pt off a 2000 x 366 pt page, 2 pt
  wide, dashed [5.5, 0.7] (about 360,000 dashes on the page, which cover it as
  the solid stroke does), to_png at 72 dpi, against our own to_png of the
  same zig-zag solid: at most 1.5 times its time.

The figure is 864 x 648 pt at 200 dpi (2400 x 1800 px): a 1,000,000-point
line, 100,000 circle markers with an edge, an image, a band and 30 labels.

Our worker count is fixed when the pool starts, so each thread count runs in a
child process of its own; each child times ours and the peer alternately and
keeps the best of R runs of each (the dense drawings: of min(R, 3) runs, the
30,000 and 300,000 segments once). The peers run in every child, so a ratio
compares two times taken side by side. On a machine that other work shares,
the 8-thread rows measure the machine's load as much as the code: run it as
`nice -n -20 python bench/run.py` (as root) so that both sides get the cores.
"""
import argparse
import io
import json
import os
import resource
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))

W_PT, H_PT, DPI = 864, 648, 200
N_LINE, N_MARKERS, N_BAND, N_LABELS = 1_000_000, 100_000, 10_000, 30
PLOT = (60, 30, 780, 580)  # x, y, w, h of the plot area in points
XLIM, YLIM = (0.0, 10.0), (-4.0, 4.0)

# key, work, peer, (target ratio at several threads, at 1 thread); None: no target.
ROWS = [
    ("figure", "whole figure, build + to_png", "matplotlib Agg, new figure + savefig", (12, 3.5)),
    ("to_png", "to_png of the built figure", "savefig after one draw", (15, 3)),
    ("png", "PNG of the same 2400 x 1800 pixels", "Pillow, level 6", (8, 2)),
    ("histogram", "histogram, 1e7 float64 values, 100 bins", "numpy.histogram", (4, 1.5)),
    ("kde", "gaussian_kde, 1e5 samples x 2000 grid", "scipy gaussian_kde", (20, 3)),
    ("seg3k", "3,000 random segments, 2000 x 2000 px", "matplotlib Agg, figure + plot + savefig", (None, None)),
    ("seg30k", "30,000 random segments, 2000 x 2000 px", "matplotlib Agg, figure + plot + savefig", (3, 1.3)),
    ("seg300k", "300,000 random segments 0.5 px, 2000 x 2000", "matplotlib Agg, chunksize 10,000", (None, 1.2)),
    ("walk", "1e6-point random walk, unsimplified", "matplotlib Agg, path.simplify off", (3, 1.1)),
    ("image", "colormapped 4000 x 4000 image, build + to_png", "matplotlib imshow, new figure + savefig", (6, None)),
    ("dashed", "dashed zig-zag over the page, to_png", "ours, the same zig-zag solid", (0.67, 0.67)),
]

# Our time for 300,000 segments over our time for 30,000 (ten times the
# segments, and about five times the cells at half the width): at most this.
GROWTH_TARGET = 12

# The image figure's row: our 1-thread time over our time at several threads.
IMAGE_SPEEDUP_TARGET = 4
DENSE_PX = 2000
IMAGE_N = 4000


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


# ---------------------------------------------------------------- dense drawings

def dense_data(n_segments, seed):
    import numpy as np
    rng = np.random.default_rng(seed)
    return rng.uniform(0, DENSE_PX, n_segments + 1), rng.uniform(0, DENSE_PX, n_segments + 1)


def walk_data():
    import numpy as np
    rng = np.random.default_rng(3)
    n = 1_000_000
    ys = np.cumsum(rng.normal(size=n))
    # Scaled to the page's height, left to right across its width.
    ys = (ys - ys.min()) / (ys.max() - ys.min()) * DENSE_PX
    return np.linspace(0, DENSE_PX, n), ys


def our_segments(tc, xs, ys, width=1.0):
    s = tc.Scene(DENSE_PX, DENSE_PX)
    s.add_path([(0, 0), (DENSE_PX, 0), (DENSE_PX, DENSE_PX), (0, DENSE_PX)], fill_color=(255, 255, 255, 255),
               close=True)
    # y upwards, as in matplotlib's axes.
    s.add_path(list(zip(xs.tolist(), (DENSE_PX - ys).tolist())), stroke_color=(31, 119, 180, 255), stroke_width=width)
    return s.to_png(dpi=72)


def our_walk(tc, xs, ys):
    s = tc.Scene(DENSE_PX, DENSE_PX)
    s.add_path([(0, 0), (DENSE_PX, 0), (DENSE_PX, DENSE_PX), (0, DENSE_PX)], fill_color=(255, 255, 255, 255),
               close=True)
    s.add_line_xform(xs, ys, 1.0, 0.0, -1.0, DENSE_PX, (31, 119, 180, 255), stroke_width=1.0, cap="butt",
                     simplify=False)
    return s.to_png(dpi=72)


def mpl_dense(plt, xs, ys, width=1.0):
    """The same drawing through matplotlib: one line on an axes filling a 2000 x 2000 px figure."""
    fig = plt.figure(figsize=(DENSE_PX / 72, DENSE_PX / 72), dpi=72)
    ax = fig.add_axes([0, 0, 1, 1])
    ax.set_axis_off()
    ax.set_xlim(0, DENSE_PX)
    ax.set_ylim(0, DENSE_PX)
    ax.plot(xs, ys, color=(31 / 255, 119 / 255, 180 / 255), lw=width, solid_capstyle="butt", solid_joinstyle="round")
    buf = io.BytesIO()
    fig.savefig(buf, format="png", dpi=72)
    plt.close(fig)
    return buf


def zigzag(tc, dash):
    s = tc.Scene(2000, 366)
    s.add_path([(i / 3, -500 if i % 2 else 866) for i in range(6001)], stroke_color=(0, 0, 0, 255), stroke_width=2,
               dash=dash)
    return s


def image_values():
    import numpy as np
    yy, xx = np.ogrid[0:IMAGE_N, 0:IMAGE_N]
    yy, xx = yy / IMAGE_N, xx / IMAGE_N
    return np.sin(xx * 17.0) * np.cos(yy * 11.0) + xx * yy


def image_figure(tc, values):
    """A figure of the main figure's size holding one colormapped 4000 x 4000 image in its plot area."""
    lut = tc.colormap_rgba_lut(tc.colormap_table("viridis"), 1.0)
    x0, y0, w, h = PLOT
    s = tc.Scene(W_PT, H_PT)
    s.add_path([(0, 0), (W_PT, 0), (W_PT, H_PT), (0, H_PT)], fill_color=(255, 255, 255, 255), close=True)
    s.add_colormapped_image(values.ravel(), IMAGE_N, IMAGE_N, -1.0, 2.0, lut, True, x0, y0, w, h)
    return s


def mpl_image(plt, values):
    """The same figure through matplotlib: imshow filling the plot area, saved at 200 dpi."""
    x0, y0, w, h = PLOT
    fig = plt.figure(figsize=(W_PT / 72, H_PT / 72), dpi=DPI)
    ax = fig.add_axes([x0 / W_PT, 1 - (y0 + h) / H_PT, w / W_PT, h / H_PT])
    ax.set_axis_off()
    ax.imshow(values, cmap="viridis", vmin=-1.0, vmax=2.0, aspect="auto", origin="upper")
    buf = io.BytesIO()
    fig.savefig(buf, format="png", dpi=DPI)
    plt.close(fig)
    return buf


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


def child(repeat, heavy):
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
    # Minor page faults of one more export (memory the process gets afresh).
    faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
    for _ in range(repeat):
        scene.to_png(dpi=DPI)
    out["to_png_faults"] = (resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults) / repeat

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
    del s_list, g_list, values, samples

    # Dense drawings.
    plt.rcParams["path.simplify"] = False
    dense = [("seg3k", 3_000, 1.0, min(repeat, 3)), ("seg30k", 30_000, 1.0, 1)]
    if heavy:
        dense.append(("seg300k", 300_000, 0.5, 1))
    for key, n, width, runs in dense:
        xs, ys = dense_data(n, n)
        if n > 100_000:
            # matplotlib splits a path into chunks only when it may simplify
            # it; these segments turn at every point and keep their vertices.
            plt.rcParams.update({"agg.path.chunksize": 10_000, "path.simplify": True})
        out[key] = interleaved(lambda: our_segments(tc, xs, ys, width), lambda: mpl_dense(plt, xs, ys, width), runs)
        plt.rcParams.update({"agg.path.chunksize": 0, "path.simplify": False})
    xs, ys = walk_data()
    out["walk"] = interleaved(lambda: our_walk(tc, xs, ys), lambda: mpl_dense(plt, xs, ys), min(repeat, 3))
    del xs, ys

    # The 4000 x 4000 image figure.
    values = image_values()
    out["image"] = interleaved(lambda: image_figure(tc, values).to_png(dpi=DPI), lambda: mpl_image(plt, values),
                               max(1, min(repeat, 3)))
    del values

    # A dense dash pattern against the solid stroke it looks like.
    dashed, solid = zigzag(tc, [5.5, 0.7]), zigzag(tc, None)
    out["dashed"] = interleaved(lambda: dashed.to_png(dpi=72), lambda: solid.to_png(dpi=72), repeat)

    out["peak_mb"] = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(json.dumps(out))


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--threads", type=int, nargs="+", default=[8, 1], help="our worker counts (default 8 1)")
    p.add_argument("--repeat", type=int, default=5, help="timed runs of each side (default 5)")
    p.add_argument("--heavy", action="store_true",
                   help="add the 300,000 random segments (minutes on each side, about 1 GB)")
    p.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    args = p.parse_args()
    if args.child:
        child(args.repeat, args.heavy)
        return

    results = {}
    for n in args.threads:
        env = dict(os.environ, TESSIVOR_NUM_THREADS=str(n), OPENBLAS_NUM_THREADS="1")
        cmd = [sys.executable, os.path.abspath(__file__), "--child", "--repeat", str(args.repeat)]
        r = subprocess.run(cmd + (["--heavy"] if args.heavy else []), env=env, stdout=subprocess.PIPE, check=True,
                           text=True)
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
        if key not in results[args.threads[0]]:
            continue
        line = f"{name:<42} {peer:<40}"
        for n in args.threads:
            ours, ref = results[n][key]
            target = targets[0] if n > 1 else targets[1]
            if target is None:
                line += f" {ours * 1e3:16.1f} {ref * 1e3:9.1f} {ref / ours:6.2f} {'-':>4}   "
            else:
                mark = "ok" if ref / ours >= target else "--"
                line += f" {ours * 1e3:16.1f} {ref * 1e3:9.1f} {ref / ours:6.2f} {target:>4} {mark}"
        print(line)
    if "seg300k" in results[args.threads[0]]:
        growth = "our time, 300,000 segments over 30,000:"
        for n in args.threads:
            g = results[n]["seg300k"][0] / results[n]["seg30k"][0]
            growth += f" {n} thr x{g:.1f} (target <= x{GROWTH_TARGET}) {'ok' if g <= GROWTH_TARGET else '--'};"
        print(growth.rstrip(";"))
    if 1 in results:
        image = f"colormapped {IMAGE_N} x {IMAGE_N} image figure, build + to_png:"
        for n in args.threads:
            if n > 1:
                speedup = results[1]["image"][0] / results[n]["image"][0]
                mark = "ok" if speedup >= IMAGE_SPEEDUP_TARGET else "--"
                image += f" speed-up {n} thr over 1: {speedup:.2f} (target {IMAGE_SPEEDUP_TARGET}) {mark};"
        print(image.rstrip(";"))
    for n in args.threads:
        r = results[n]
        print(f"{n} thr: figure build alone {r['build'] * 1e3:.1f} ms; to_png page faults {r['to_png_faults']:.0f}; "
              f"PNG size ours / Pillow {r['png_size']:.4f}; "
              f"histogram of a list {r['histogram_list'] * 1e3:.1f} ms; kde max rel. diff to scipy {r['kde_rel']:.1e}; "
              f"peak memory of the run {r['peak_mb']:.0f} MB")


if __name__ == "__main__":
    main()
