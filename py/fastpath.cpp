// Data fast paths of the Scene: lines, bands, markers and colormapped images.
// Entry points registered before their computation is built raise
// NotImplementedError naming themselves.
#include "py/surface.hpp"

namespace tessivor_py {
namespace {

// "Scene" as the first FnSpec argument marks these as Scene methods. $self in the signature text
// stands for the bound instance, following CPython's text-signature convention.
const FnSpec ADD_BAND_XFORM("Scene", "add_band_xform($self, seq, lo, hi, ax, bx, ay, by, fill_color, swap_axes=False, x_scale=\"linear\", y_scale=\"linear\")",
    "Adds a filled band between two curves given as data arrays, mapped through the axis scales\n"
    "and the affine data-to-device transform.");
const FnSpec ADD_LINE_XFORM("Scene", "add_line_xform($self, xs, ys, ax, bx, ay, by, stroke_color, stroke_width=1.0, dash=None, cap=\"round\", join=\"round\", simplify=True, simplify_threshold=0.1, x_scale=\"linear\", y_scale=\"linear\")",
    "Adds a polyline from data arrays, mapped through the axis scales and the affine\n"
    "data-to-device transform, split at non-finite points and optionally simplified.");
const FnSpec ADD_MARKERS_XFORM("Scene", "add_markers_xform($self, xs, ys, ax, bx, ay, by, marker, diameter, fill_color, edge_color=None, edge_width=1.0, x_scale=\"linear\", y_scale=\"linear\")",
    "Adds one marker shape at every data point, mapped through the axis scales and the affine\n"
    "data-to-device transform.");
const FnSpec ADD_MARKERS_XFORM_COLORED("Scene", "add_markers_xform_colored($self, xs, ys, ax, bx, ay, by, marker, diameter, colors, edge_color=None, edge_width=1.0, x_scale=\"linear\", y_scale=\"linear\")",
    "Adds one marker shape at every data point, each filled with its own colour.");
// The 256-entry RGBA table described here has the same 1024-byte layout that colormap_rgba_lut
// produces.
const FnSpec ADD_COLORMAPPED_IMAGE("Scene", "add_colormapped_image($self, values, width, height, vmin, vmax, lut, origin_upper, x, y, w, h, norm=\"linear\", flip_x=False)",
    "Adds a grid of values coloured through a 256-entry RGBA lookup table, filling the\n"
    "rectangle (x, y, w, h).");

}  // namespace

// Every method here is bound to not_implemented, instantiated with its own spec. To give a method
// real behaviour, replace that second fast_fn argument with a handler whose argument parsing
// follows the same FnSpec signature.
const FnDef m_add_band_xform = fast_fn(ADD_BAND_XFORM, not_implemented<ADD_BAND_XFORM>);
const FnDef m_add_line_xform = fast_fn(ADD_LINE_XFORM, not_implemented<ADD_LINE_XFORM>);
const FnDef m_add_markers_xform = fast_fn(ADD_MARKERS_XFORM, not_implemented<ADD_MARKERS_XFORM>);
const FnDef m_add_markers_xform_colored = fast_fn(ADD_MARKERS_XFORM_COLORED, not_implemented<ADD_MARKERS_XFORM_COLORED>);
const FnDef m_add_colormapped_image = fast_fn(ADD_COLORMAPPED_IMAGE, not_implemented<ADD_COLORMAPPED_IMAGE>);

}  // namespace tessivor_py
