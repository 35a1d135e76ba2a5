// The Scene's data methods: lines, bands, markers and colormapped images,
// mapped from raw data arrays through the axis scales inside the module.
#include "plot/colormapped_image.hpp"
#include "plot/line_band.hpp"
#include "plot/markers.hpp"
#include "py/scene.hpp"
#include "py/surface.hpp"

namespace tessivor_py {
namespace {

// The parameter order of this signature is the order of the variables handed to a.all in
// add_band_xform, so the two must be changed together.
const FnSpec ADD_BAND_XFORM(
    "Scene",
    "add_band_xform($self, seq, lo, hi, ax, bx, ay, by, fill_color, swap_axes=False, x_scale=\"linear\", "
    "y_scale=\"linear\")",
    "Fills the band between two bounding curves over a shared sequence, mapping every point\n"
    "through the axis scales and the affine transform (ax*x + bx, ay*y + by) inside the module.\n"
    "swap_axes exchanges the roles, for a band whose sequence runs along y and whose bounds\n"
    "are x values. Non-finite points are dropped.");

// Each data method runs the same steps: match the arguments against the spec, take the exclusive
// borrow, convert every argument, then hand the raw arrays to the core function, which applies the
// scales and the affine step. On the linear scale with ax = 2 and bx = 10, x = 3 lands at 2*3 + 10
// = 16. Any failing step returns nullptr, which Python reads as a raised error.
PyObject* add_band_xform(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(ADD_BAND_XFORM, args, nargs, kwnames)) return nullptr;
        // The borrow is taken before any conversion and lives until the lambda returns, so nothing
        // is added while an export on another thread holds its shared borrow; on conflict this
        // call fails and the scene is unchanged.
        ExclusiveBorrow borrow(self);
        if (!borrow.ok()) return nullptr;
        F64Data seq, lo, hi;
        // These initial values are placeholders: a.all overwrites each one, and defaults such as
        // swap_axes=False come from the signature text, not from here.
        double ax = 0, bx = 0, ay = 0, by = 0;
        Color fill;
        bool swap_axes = false;
        std::string x_scale, y_scale;
        // If any conversion fails, the call returns before the core function runs, and the
        // borrow's destructor gives the scene back.
        if (!a.all(seq, lo, hi, ax, bx, ay, by, fill, swap_axes, x_scale, y_scale)) return nullptr;
        tessivor_core::add_band_xform(borrow.builder(), seq.values, lo.values, hi.values, ax, bx, ay, by, fill,
                                      swap_axes, x_scale, y_scale);
        Py_RETURN_NONE;
    });
}

// As with the band, the parameter order here must match the a.all call in add_line_xform.
const FnSpec ADD_LINE_XFORM(
    "Scene",
    "add_line_xform($self, xs, ys, ax, bx, ay, by, stroke_color, stroke_width=1.0, dash=None, cap=\"round\", "
    "join=\"round\", simplify=True, simplify_threshold=0.1, x_scale=\"linear\", y_scale=\"linear\")",
    "Adds a polyline straight from raw data arrays, mapping each point through the axis scales\n"
    "and the data-to-device transform (ax*x + bx, ay*y + by) inside the module. The line breaks\n"
    "at non-finite points; with simplify, points that change the drawn shape by less than\n"
    "simplify_threshold (points) are dropped.");

PyObject* add_line_xform(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(ADD_LINE_XFORM, args, nargs, kwnames)) return nullptr;
        ExclusiveBorrow borrow(self);
        if (!borrow.ok()) return nullptr;
        F64Data xs, ys;
        double ax = 0, bx = 0, ay = 0, by = 0;
        Color stroke;
        // width and threshold start at 0 although their defaults are 1.0 and 0.1; the real values,
        // given or default, reach them through a.all.
        double width = 0;
        // dash=None converts to an empty optional; a given sequence becomes a vector of floats.
        std::optional<std::vector<float>> dash;
        std::string cap, join;
        bool simplify = false;
        double threshold = 0;
        std::string x_scale, y_scale;
        if (!a.all(xs, ys, ax, bx, ay, by, stroke, width, dash, cap, join, simplify, threshold, x_scale, y_scale))
            return nullptr;
        // dash is moved because it is not read again after this call.
        tessivor_core::add_line_xform(borrow.builder(), xs.values, ys.values, ax, bx, ay, by, stroke, width,
                                      std::move(dash), cap, join, simplify, threshold, x_scale, y_scale);
        Py_RETURN_NONE;
    });
}

// marker is converted only as a string here and passed on unchanged to the core function.
const FnSpec ADD_MARKERS_XFORM(
    "Scene",
    "add_markers_xform($self, xs, ys, ax, bx, ay, by, marker, diameter, fill_color, edge_color=None, "
    "edge_width=1.0, x_scale=\"linear\", y_scale=\"linear\")",
    "Adds one marker shape (\"o\", \"^\", \"v\", \"s\", \"D\", \"+\", \"x\") of the given diameter at every data\n"
    "point, mapped through the axis scales and the data-to-device transform inside the module;\n"
    "filled, or for \"+\" and \"x\" stroked.");

PyObject* add_markers_xform(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(ADD_MARKERS_XFORM, args, nargs, kwnames)) return nullptr;
        ExclusiveBorrow borrow(self);
        if (!borrow.ok()) return nullptr;
        F64Data xs, ys;
        double ax = 0, bx = 0, ay = 0, by = 0, diameter = 0, edge_width = 0;
        std::string marker, x_scale, y_scale;
        Color fill;
        // edge_color=None arrives as an empty optional and is passed on as it is.
        std::optional<Color> edge;
        if (!a.all(xs, ys, ax, bx, ay, by, marker, diameter, fill, edge, edge_width, x_scale, y_scale))
            return nullptr;
        tessivor_core::add_markers_xform(borrow.builder(), xs.values, ys.values, ax, bx, ay, by, marker, diameter, fill,
                                         edge, edge_width, x_scale, y_scale);
        Py_RETURN_NONE;
    });
}

// This spec has the same parameters as ADD_MARKERS_XFORM, except that colors takes the place of
// fill_color.
const FnSpec ADD_MARKERS_XFORM_COLORED(
    "Scene",
    "add_markers_xform_colored($self, xs, ys, ax, bx, ay, by, marker, diameter, colors, edge_color=None, "
    "edge_width=1.0, x_scale=\"linear\", y_scale=\"linear\")",
    "Like add_markers_xform, with one colour per point (parallel to xs and ys): non-finite\n"
    "positions are dropped together with their colour; one uniform edge applies to all markers.");

PyObject* add_markers_xform_colored(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(ADD_MARKERS_XFORM_COLORED, args, nargs, kwnames)) return nullptr;
        ExclusiveBorrow borrow(self);
        if (!borrow.ok()) return nullptr;
        F64Data xs, ys;
        double ax = 0, bx = 0, ay = 0, by = 0, diameter = 0, edge_width = 0;
        std::string marker, x_scale, y_scale;
        // colors holds one entry per point, parallel to xs and ys; this method makes no length
        // check against them.
        std::vector<Color> colors;
        std::optional<Color> edge;
        if (!a.all(xs, ys, ax, bx, ay, by, marker, diameter, colors, edge, edge_width, x_scale, y_scale))
            return nullptr;
        tessivor_core::add_markers_xform_colored(borrow.builder(), xs.values, ys.values, ax, bx, ay, by, marker,
                                                 diameter, colors, edge, edge_width, x_scale, y_scale);
        Py_RETURN_NONE;
    });
}

// For width = 3 and height = 2, the values array holds 6 numbers, in two rows of 3 in data order.
// The table holds 256 entries of 4 bytes each, 1024 in all.
const FnSpec ADD_COLORMAPPED_IMAGE(
    "Scene",
    "add_colormapped_image($self, values, width, height, vmin, vmax, lut, origin_upper, x, y, w, h, "
    "norm=\"linear\", flip_x=False)",
    "Colormaps a 2D field (row-major data order, width*height values) through a 256-entry RGBA\n"
    "table (1024 bytes) in one pass and adds it as an image filling the rectangle (x, y, w, h).\n"
    "Non-finite values become transparent; origin_upper puts data row 0 at the top; flip_x\n"
    "mirrors the columns for an axis whose data runs right to left.");

PyObject* add_colormapped_image(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(ADD_COLORMAPPED_IMAGE, args, nargs, kwnames)) return nullptr;
        ExclusiveBorrow borrow(self);
        if (!borrow.ok()) return nullptr;
        F64Data values;
        uint32_t width = 0, height = 0;
        double vmin = 0, vmax = 0, x = 0, y = 0, w = 0, h = 0;
        ByteTable lut;
        bool origin_upper = false, flip_x = false;
        std::string norm;
        if (!a.all(values, width, height, vmin, vmax, lut, origin_upper, x, y, w, h, norm, flip_x)) return nullptr;
        // lut.bytes is moved into the core call and is not read afterwards.
        tessivor_core::add_colormapped_image(borrow.builder(), values.values, width, height, vmin, vmax,
                                             std::move(lut.bytes), origin_upper, x, y, w, h, norm, flip_x);
        Py_RETURN_NONE;
    });
}

}  // namespace

// Each definition supplies a name that surface.hpp declares extern through TESSIVOR_SCENE_METHODS,
// so the m_ prefix and the method name must match that list.
const FnDef m_add_band_xform = fast_fn(ADD_BAND_XFORM, add_band_xform);
const FnDef m_add_line_xform = fast_fn(ADD_LINE_XFORM, add_line_xform);
const FnDef m_add_markers_xform = fast_fn(ADD_MARKERS_XFORM, add_markers_xform);
const FnDef m_add_markers_xform_colored = fast_fn(ADD_MARKERS_XFORM_COLORED, add_markers_xform_colored);
const FnDef m_add_colormapped_image = fast_fn(ADD_COLORMAPPED_IMAGE, add_colormapped_image);

}  // namespace tessivor_py
