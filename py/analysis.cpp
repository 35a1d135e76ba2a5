// Data ranges, histograms, kernel density and contours.
// Entry points registered before their computation is built raise
// NotImplementedError naming themselves.
#include "py/surface.hpp"

namespace tessivor_py {
namespace {

const FnSpec DATA_RANGE(nullptr, "data_range(values)",
    "Returns (min, max) of the finite values, or None.");
const FnSpec POSITIVE_RANGE(nullptr, "positive_range(values)",
    "Returns (min, max) of the finite positive values, or None.");
const FnSpec PAIRED_RANGE(nullptr, "paired_range(xs, ys)",
    "Returns the finite ranges of paired x and y values, or None.");
const FnSpec OFFSET_RANGE(nullptr, "offset_range(values, offsets, two_sided=True)",
    "Returns the finite range of values extended by their offsets, or None.");
const FnSpec HISTOGRAM(nullptr, "histogram(values, bins, range=None, density=False)",
    "Returns the counts and edges of a one-dimensional histogram.");
const FnSpec CONTOUR_LINES(nullptr, "contour_lines(values, w, h, levels)",
    "Returns the contour lines of a grid of values at each level.");
const FnSpec CONTOURF_IMAGE(nullptr, "contourf_image(values, w, h, edges, band_lut, upsample)",
    "Returns an RGBA raster of filled contour bands.");
const FnSpec HIST2D(nullptr, "hist2d(xs, ys, nx, ny, xlo, xhi, ylo, yhi)",
    "Returns the counts of a two-dimensional histogram.");
const FnSpec GAUSSIAN_KDE(nullptr, "gaussian_kde(samples, grid, bandwidth)",
    "Returns a Gaussian kernel density estimate evaluated on grid.");
const FnSpec HEXBIN(nullptr, "hexbin(xs, ys, gridsize, xlo, xhi, ylo, yhi)",
    "Returns the hexagonal bin centres and counts of the points.");

}  // namespace

const FnDef fn_data_range = fast_fn(DATA_RANGE, not_implemented<DATA_RANGE>);
const FnDef fn_positive_range = fast_fn(POSITIVE_RANGE, not_implemented<POSITIVE_RANGE>);
const FnDef fn_paired_range = fast_fn(PAIRED_RANGE, not_implemented<PAIRED_RANGE>);
const FnDef fn_offset_range = fast_fn(OFFSET_RANGE, not_implemented<OFFSET_RANGE>);
const FnDef fn_histogram = fast_fn(HISTOGRAM, not_implemented<HISTOGRAM>);
const FnDef fn_contour_lines = fast_fn(CONTOUR_LINES, not_implemented<CONTOUR_LINES>);
const FnDef fn_contourf_image = fast_fn(CONTOURF_IMAGE, not_implemented<CONTOURF_IMAGE>);
const FnDef fn_hist2d = fast_fn(HIST2D, not_implemented<HIST2D>);
const FnDef fn_gaussian_kde = fast_fn(GAUSSIAN_KDE, not_implemented<GAUSSIAN_KDE>);
const FnDef fn_hexbin = fast_fn(HEXBIN, not_implemented<HEXBIN>);

}  // namespace tessivor_py
