"""Analysis functions against their numpy / scipy / contourpy counterparts.

Prints, per case, our time, the reference's time measured in the same run and
the ratio reference / ours (above 1: we are faster). Best of a few runs each.
TESSIVOR_NUM_THREADS sets our worker count.
"""
import os

import numpy as np

import _tessivor_core as tc
from timing import best


def best_time(fn, repeat=3):
    return best(fn, repeat)[0]


def report(name, ours, ref, ref_name):
    print(f"{name:<44} ours {ours * 1e3:9.1f} ms   {ref_name} {ref * 1e3:9.1f} ms   ratio {ref / ours:6.2f}")


def main():
    from scipy import stats
    import contourpy

    print(f"threads: {os.environ.get('TESSIVOR_NUM_THREADS', 'all (' + str(len(os.sched_getaffinity(0))) + ')')}")
    rng = np.random.default_rng(0)

    values = rng.normal(size=10_000_000)
    report("histogram, 1e7 values, 100 bins",
           best_time(lambda: tc.histogram(values, 100)),
           best_time(lambda: np.histogram(values, bins=100)), "numpy.histogram")

    xs, ys = rng.normal(size=10_000_000), rng.normal(size=10_000_000)
    report("hist2d, 1e7 points, 512 x 512",
           best_time(lambda: tc.hist2d(xs, ys, 512, 512, -4, 4, -4, 4)),
           best_time(lambda: np.histogram2d(xs, ys, bins=512, range=[[-4, 4], [-4, 4]]), repeat=1),
           "numpy.histogram2d")

    samples = rng.normal(size=100_000)
    grid = np.linspace(-5, 5, 2000)
    s_list, g_list = list(samples), list(grid)
    h = 0.2
    kde = stats.gaussian_kde(samples, bw_method=h / np.std(samples, ddof=1))
    report("gaussian_kde, 1e5 samples, 2000 grid values",
           best_time(lambda: tc.gaussian_kde(s_list, g_list, h)),
           best_time(lambda: kde(grid), repeat=1), "scipy gaussian_kde")

    n = 1000
    y, x = np.mgrid[0:n, 0:n] / n
    z = np.sin(12 * x) * np.cos(9 * y) + 0.5 * np.sin(31 * (x + y)) + 0.05 * rng.normal(size=(n, n))
    levels = list(np.linspace(-1.2, 1.2, 10))
    flat = z.ravel()

    def contourpy_all():
        gen = contourpy.contour_generator(z=z, name="serial", line_type="Separate", corner_mask=False)
        for level in levels:
            gen.lines(level)

    report("contour_lines, 1000 x 1000, 10 levels",
           best_time(lambda: tc.contour_lines(flat, n, n, levels)),
           best_time(contourpy_all), "contourpy serial")


if __name__ == "__main__":
    main()
