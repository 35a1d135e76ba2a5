"""A caller that passes numpy arrays to every float-array and byte-table
parameter (by keyword), numpy scalars where numbers are taken, and names every
option parameter (by keyword). Type-checked by mypy --strict and
pyright for Python 3.11 without an error, and run against the module."""
import array

import numpy as np

import _tessivor_core as tc

xs = np.linspace(0.1, 0.9, 50)
ys = np.sin(xs)
zs = np.cos(xs)
grid = np.arange(12, dtype=np.float64)
levels = np.array([2.5, 7.5])
dashes = np.array([3.0, 1.5])
ratios = np.array([2.0, 1.0])
hist_values = np.random.default_rng(1).normal(size=1000)
rgba = np.full(16, 200, dtype=np.uint8)
band_lut = np.array([0, 0, 0, 0, 255, 255, 255, 255], dtype=np.uint8)

# fromiter, not frombuffer: numpy 2.5 types frombuffer's buffer as collections.abc.Buffer,
# which a check for Python 3.11 cannot resolve.
lut = np.fromiter(tc.colormap_rgba_lut(tc.colormap_table("viridis") or [], np.float32(1.0)), np.uint8)
black = (0, 0, 0, 255)

s = tc.Scene(np.float32(200), np.int64(100))
s.add_path([(0.0, 0.0), (10.0, 5.0)], stroke_color=black, dash=dashes, cap="square", join="bevel",
           fill_rule="evenodd")
s.add_band_xform(seq=xs, lo=ys, hi=zs, ax=100, bx=0, ay=-50, by=80, fill_color=black, x_scale="log",
                 y_scale="symlog")
s.add_line_xform(xs=xs, ys=ys, ax=100, bx=0, ay=-50, by=80, stroke_color=black, dash=dashes, cap="butt",
                 join="miter", x_scale="logit", y_scale="linear")
s.add_markers_xform(xs=xs, ys=ys, ax=np.float32(100), bx=0, ay=-50, by=80, marker="^", diameter=np.float16(4),
                    fill_color=black,
                    x_scale="linear", y_scale="log")
s.add_markers_xform_colored(xs=xs, ys=ys, ax=100, bx=0, ay=-50, by=80, marker="D", diameter=4, colors=[black] * 50,
                            x_scale="symlog", y_scale="logit")
s.add_colormapped_image(values=grid, width=4, height=3, vmin=0, vmax=11, lut=lut, origin_upper=True, x=0, y=0, w=40,
                        h=30, norm="log")
s.add_image(rgba=rgba, width=2, height=2, x=np.float32(50), y=0, w=10, h=10)
s.add_path([(np.float32(1), np.float64(2)), (3, 4)], stroke_color=black)
s.add_text(10, 20, "text", np.float32(9), font="body-bold")
s.add_math(10, 40, r"$x^2$", 9, font="body-italic")
width, ascent, depth = s.measure_math("$x$", 9, font="body-bolditalic")
missing: list[str] = s.missing_glyphs("abc", font="math")
unknown: list[str] = s.math_unknown_commands(r"$\sfrac{1}{2}$", 9, font="body")
advance: float = s.measure_text("abc", 9, font="math")
ascent, descent, gap = s.font_vmetrics(9, font="body-italic")
decorations = s.text_decorations(9, font="body-bold")
png: bytes = s.to_png(dpi=72)
svg: str = s.to_svg()
pdf: bytes = s.to_pdf()

lows_highs = tc.data_range(values=xs), tc.positive_range(values=ys)
pairs = tc.paired_range(xs=xs, ys=ys)
offsets = tc.offset_range(values=xs, offsets=ys)
edges, counts = tc.histogram(values=hist_values, bins=10)
colours = tc.map_colors(values=xs, lut=lut, vmin=0, vmax=1, norm="symlog")
counts2d = tc.hist2d(xs=xs, ys=ys, nx=4, ny=4, xlo=0, xhi=1, ylo=0, yhi=1)
cells, sx, sy = tc.hexbin(xs=xs, ys=ys, gridsize=5, xlo=0, xhi=1, ylo=0, yhi=1)
density = tc.gaussian_kde(samples=hist_values, grid=xs, bandwidth=0.3)
lines = tc.contour_lines(values=grid, w=4, h=3, levels=levels)
pixels, pw, ph = tc.contourf_image(values=grid, w=4, h=3, edges=levels, band_lut=band_lut, upsample=2)
layout = tc.solve_layout(200, 100, 2, 2, [], width_ratios=ratios, height_ratios=ratios)
dx, dy, depth_ = tc.project3d(xs=xs, ys=ys, zs=zs, elev=30, azim=45, xmin=0, xspan=1, ymin=-1, yspan=2, zmin=-1,
                              zspan=2, ccx=50, ccy=50, scx=0, scy=0, scale=40)

# the other kinds of float array: array.array, a memoryview, a list, a tuple
doubles = array.array("d", [0.5, 1.5, 2.5])
also = tc.data_range(doubles), tc.data_range(memoryview(doubles)), tc.data_range([1, 2.5]), tc.data_range((3.0,))
kde = tc.gaussian_kde(doubles, [0.0, 1.0], 0.0)

tc.set_mathtext_fontset(name="stix")
tc.set_mathtext_fontset(name="sans")
fontset: str = tc.get_mathtext_fontset()
variants = tc.resolved_font_variants()
table = tc.colormap_table_from_stops(stops=[(0.0, (0, 0, 0)), (1.0, (255, 255, 255))], space="lab")
names = tc.list_colormaps(category="diverging")
seen = tc.simulate_cvd(rgb=(200, 30, 30), kind="deuteranopia")
back = tc.oklab_to_srgb((np.float32(0.5), 0.1, np.float64(0.0)))
ratio = tc.cvd_safety_ratio(table=table, kind="tritanopia")
