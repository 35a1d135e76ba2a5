"""A gallery figure whose labels are typeset math: axis labels with Greek
letters and scripts, a title with a sum and its limits, and a legend of
formulas."""
import math

import _tessivor_core as tc

BLACK = (0, 0, 0, 255)


def label_centred(s, x, y, text, size, **kw):
    """A math label centred on x with its baseline at y."""
    width, _, _ = s.measure_math(text, size)
    s.add_math(x - width / 2, y, text, size, **kw)


def math_labels():
    """Damped oscillations with math axis labels (an accent, a radical, a coloured term), a displayed sum
    with limits over a fraction and a matrix in the title, and a legend of formulas."""
    s = tc.Scene(480, 360)
    s.add_path([(0, 0), (480, 0), (480, 360), (0, 360)], fill_color=(255, 255, 255, 255), close=True)
    x0, y0, w, h = 70, 60, 380, 230
    xlim, ylim = (0.0, 10.0), (-1.2, 1.2)
    ax, ay = w / (xlim[1] - xlim[0]), -h / (ylim[1] - ylim[0])
    bx, by = x0 - ax * xlim[0], y0 + h - ay * ylim[0]
    ascent, descent, _ = s.font_vmetrics(9)
    for value, label in tc.nice_ticks(*xlim):
        gx = ax * value + bx
        s.add_path([(gx, y0 + h), (gx, y0 + h + 4)], stroke_color=BLACK, stroke_width=0.8)
        label_centred(s, gx, y0 + h + 14, f"${label}$", 9)
    for value, label in tc.nice_ticks(*ylim):
        gy = ay * value + by
        s.add_path([(x0 - 4, gy), (x0, gy)], stroke_color=BLACK, stroke_width=0.8)
        text = f"${label}$"
        s.add_math(x0 - 7 - s.measure_math(text, 9)[0], gy + (ascent - descent) / 2, text, 9)

    curves = [
        (r"$e^{-t/\tau}\cos\omega t$, $\tau = 4$", (31, 119, 180, 255), lambda t: math.exp(-t / 4) * math.cos(3 * t)),
        (r"$\alpha_1 \sin^2 \omega t - \beta_{\max}$", (214, 39, 40, 255),
         lambda t: 0.9 * math.sin(1.3 * t) ** 2 - 0.45),
        (r"$\sum_{k=1}^{3} \frac{\sin k t}{k}$", (44, 160, 44, 255),
         lambda t: sum(math.sin(k * t) / k for k in range(1, 4)) * 0.6),
    ]
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(x0, y0, w, h))
    for _, colour, f in curves:
        ts = [xlim[1] * i / 599 for i in range(600)]
        s.add_line_xform(ts, [f(t) for t in ts], ax, bx, ay, by, colour, stroke_width=1.5)
    s.end_group()
    s.add_path([(x0, y0), (x0 + w, y0), (x0 + w, y0 + h), (x0, y0 + h)], stroke_color=BLACK, close=True)

    # Legend: a framed box of formulas.
    lx, ly = x0 + w - 150, y0 + 10
    rows = [s.measure_math(text, 10) for text, _, _ in curves]
    height = sum(a + d + 4 for _, a, d in rows) + 6
    s.add_path([(lx, ly), (lx + 140, ly), (lx + 140, ly + height), (lx, ly + height)],
               fill_color=(255, 255, 255, 220), stroke_color=(160, 160, 160, 255), stroke_width=0.6, close=True)
    y = ly + 4
    for (text, colour, _), (_, a, d) in zip(curves, rows):
        y += a + 2
        s.add_path([(lx + 6, y - 3), (lx + 24, y - 3)], stroke_color=colour, stroke_width=1.5)
        s.add_math(lx + 30, y, text, 10)
        y += d + 2

    label_centred(s, x0 + w / 2, y0 + h + 38, r"Time $t$ / $\mathrm{s}$", 12)
    s.begin_group(0, -1, 1, 0, 24, y0 + h / 2)  # a quarter turn anticlockwise
    y_label = r"Amplitude $\hat{x}(t)$ / $\sqrt{\mathrm{W}}$, $\textcolor{#d62728}{\sigma^2_x} \approx 0.2$"
    label_centred(s, 0, 0, y_label, 12)
    s.end_group()
    title = (r"Energy $E = \displaystyle\sum_{i=1}^{n} \frac{1}{2} m_i "
             r"\left(\begin{matrix} v_x \\ v_y \end{matrix}\right)^2$ over $\Delta t$")
    _, _, depth = s.measure_math(title, 13)
    label_centred(s, x0 + w / 2, y0 - 8 - depth, title, 13, color=(40, 40, 40, 255))
    return s
