"""Math label benchmark: 10,000 typical axis labels (Greek letters with
scripts, sums and integrals with limits, operator names, fractions and
radicals, units as text) laid out with Scene.measure_math, and the same labels
parsed by matplotlib's mathtext parser (MathTextParser("path").parse), run in
the same process as a reference. Prints labels per second for both and the ratio (ours / theirs,
above 1 means we are faster)."""
import random
import sys
import warnings

import _tessivor_core as tc
from timing import best

TEMPLATES = [
    r"$\alpha_{{{i}}}$ (rad)",
    r"$\sigma^2_{{x}}$",
    r"$\beta_{{{i}}}^{{{j}}}$",
    r"$\sum_{{i=1}}^{{{n}}} x_i^2$",
    r"$\prod_{{k=0}}^{{{n}}} a_k$",
    r"$\int_0^{{{n}}} f(t)\,dt$",
    r"$\lim_{{x\to\infty}} \sin x$",
    r"$\log_{{10}}(p)$",
    r"Frequency $\omega$ [Hz]",
    r"$\Delta T_{{{i}}}$ / K",
    r"$\mathrm{{e}}^{{-\lambda t}}$",
    r"$x_{{{i}}} \pm \epsilon$",
    r"$\max_{{\theta}} L(\theta)$",
    r"$E = mc^2$",
    r"$\gamma \cdot \nabla \phi$",
    r"$R^2 = {j}.{i}$",
    r"$\frac{{\partial u}}{{\partial t}} = \alpha_{{{i}}} \nabla^2 u$",
    r"$\sqrt{{x_{{{i}}}^2 + y^2}}$ (m)",
    r"$\sigma = \sqrt{{\frac{{1}}{{N}} \sum_{{i=1}}^{{{n}}} x_i^2}}$",
    r"$\sqrt[3]{{V_{{{j}}}}} / \frac{{1}}{{{n}}}$",
]


def labels(count=10_000, seed=15):
    rng = random.Random(seed)
    return [rng.choice(TEMPLATES).format(i=rng.randrange(10), j=rng.randrange(10), n=rng.randrange(2, 99))
            for _ in range(count)]


def main():
    texts = labels()
    scene = tc.Scene(100, 100)
    t_ours, _ = best(lambda: [scene.measure_math(t, 10.0) for t in texts])
    try:
        from matplotlib.mathtext import MathTextParser
    except ImportError:
        print(f"math labels: ours {len(texts) / t_ours:,.0f} labels/s; matplotlib is not installed")
        return 0
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        # A parser per label keeps matplotlib's per-parser cache of parsed texts out of the
        # timing, as measure_math keeps nothing between calls.
        t_theirs, _ = best(lambda: [MathTextParser("path").parse(t, 72) for t in texts], repeat=1)
    ours, theirs = len(texts) / t_ours, len(texts) / t_theirs
    print(f"math labels: ours {ours:,.0f} labels/s, matplotlib mathtext {theirs:,.0f} labels/s, "
          f"ratio {ours / theirs:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
