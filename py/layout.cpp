// Figure layout, ticks and 3D projection.
// Entry points registered before their computation is built raise
// NotImplementedError naming themselves.
#include "py/surface.hpp"

namespace tessivor_py {
namespace {

const FnSpec NICE_TICKS(nullptr, "nice_ticks(vmin, vmax, max_ticks=7)",
    "Returns nice tick positions and their labels for the interval [vmin, vmax].");
const FnSpec CUBE_SCREEN_BBOX(nullptr, "cube_screen_bbox(elev, azim)",
    "Returns the screen bounding box of the unit cube seen from elev, azim.");
const FnSpec PROJECT3D(nullptr, "project3d(xs, ys, zs, elev, azim, xmin, xspan, ymin, yspan, zmin, zspan, ccx, ccy, scx, scy, scale)",
    "Projects 3D data points to screen coordinates and depths.");
const FnSpec SOLVE_LAYOUT(nullptr, "solve_layout(width, height, nrows, ncols, cells, outer_margin=5.0, hspace=0.0, wspace=0.0, suptitle_h=0.0, legend_w=0.0, spans=None, width_ratios=None, height_ratios=None)",
    "Solves the figure layout of a grid of axes and returns a Layout.");

}  // namespace

const FnDef fn_nice_ticks = fast_fn(NICE_TICKS, not_implemented<NICE_TICKS>);
const FnDef fn_cube_screen_bbox = fast_fn(CUBE_SCREEN_BBOX, not_implemented<CUBE_SCREEN_BBOX>);
const FnDef fn_project3d = fast_fn(PROJECT3D, not_implemented<PROJECT3D>);
const FnDef fn_solve_layout = fast_fn(SOLVE_LAYOUT, not_implemented<SOLVE_LAYOUT>);

namespace {

PyTypeObject* read_only_type(const char* name, const char* doc, size_t basicsize) {
    PyType_Slot slots[] = {
        {Py_tp_doc, const_cast<char*>(doc)},
        {0, nullptr},
    };
    PyType_Spec spec = {name, int(basicsize), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, slots};
    return make_type(&spec);
}

}  // namespace

PyTypeObject* rect_type() {
    static PyTypeObject* type = read_only_type("Rect", "A rectangle in points: x, y, w, h.", sizeof(PyObject));
    return type;
}

PyTypeObject* axes_layout_type() {
    static PyTypeObject* type =
        read_only_type("AxesLayout", "The solved rectangles of one axes cell.", sizeof(PyObject));
    return type;
}

PyTypeObject* layout_type() {
    static PyTypeObject* type = read_only_type("Layout", "A solved figure layout.", sizeof(PyObject));
    return type;
}

}  // namespace tessivor_py
