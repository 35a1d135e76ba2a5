"""One misspelt option name on each line marked "typo": a type checker must
report each of them once, and nothing else."""
import numpy as np

import _tessivor_core as tc

xs = np.linspace(0.1, 0.9, 50)
black = (0, 0, 0, 255)
lut = bytes(1024)
s = tc.Scene(200, 100)
s.add_path([(0.0, 0.0)], stroke_color=black, cap="rond")  # typo
s.add_path([(0.0, 0.0)], stroke_color=black, join="mitre")  # typo
s.add_path([(0.0, 0.0)], fill_color=black, fill_rule="even-odd")  # typo
s.add_band_xform(xs, xs, xs, 1, 0, 1, 0, black, x_scale="logarithmic")  # typo
s.add_band_xform(xs, xs, xs, 1, 0, 1, 0, black, y_scale="Log")  # typo
s.add_line_xform(xs, xs, 1, 0, 1, 0, black, cap="Round")  # typo
s.add_line_xform(xs, xs, 1, 0, 1, 0, black, join="bevelled")  # typo
s.add_line_xform(xs, xs, 1, 0, 1, 0, black, x_scale="log10")  # typo
s.add_line_xform(xs, xs, 1, 0, 1, 0, black, y_scale="sym-log")  # typo
s.add_markers_xform(xs, xs, 1, 0, 1, 0, marker="*", diameter=4, fill_color=black)  # typo
s.add_markers_xform(xs, xs, 1, 0, 1, 0, "o", 4, black, x_scale="lin")  # typo
s.add_markers_xform(xs, xs, 1, 0, 1, 0, "o", 4, black, y_scale="logistic")  # typo
s.add_markers_xform_colored(xs, xs, 1, 0, 1, 0, marker="circle", diameter=4, colors=[black])  # typo
s.add_markers_xform_colored(xs, xs, 1, 0, 1, 0, "o", 4, [black], x_scale="ln")  # typo
s.add_markers_xform_colored(xs, xs, 1, 0, 1, 0, "o", 4, [black], y_scale="logit ")  # typo
s.add_colormapped_image(xs, 5, 10, 0, 1, lut, True, 0, 0, 10, 10, norm="logarithmic")  # typo
s.add_text(0, 0, "a", 9, font="bdoy")  # typo
s.add_math(0, 0, "$a$", 9, font="body-itlaic")  # typo
s.measure_math("$a$", 9, font="Body")  # typo
s.missing_glyphs("a", font="serif")  # typo
s.math_unknown_commands("$a$", 9, font="body-Bold")  # typo
s.measure_text("a", 9, font="boyd")  # typo
s.font_vmetrics(9, font="mono")  # typo
s.text_decorations(9, font="body-itallic")  # typo
tc.map_colors(xs, lut, 0, 1, norm="logarithmic")  # typo
tc.set_mathtext_fontset(name="cm")  # typo
tc.colormap_table_from_stops([(0.0, (0, 0, 0))], space="OKLAB")  # typo
tc.list_colormaps(category="Sequential")  # typo
tc.simulate_cvd((1, 2, 3), kind="deutan")  # typo
tc.cvd_safety_ratio([(1, 2, 3)], kind="protan")  # typo
