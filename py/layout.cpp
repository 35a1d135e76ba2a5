// Figure layout, ticks and 3D projection: the four module functions and the
// read-only result classes Rect, AxesLayout and Layout.
#include "base/format.hpp"
#include "layout/projection.hpp"
#include "layout/solve.hpp"
#include "layout/ticks.hpp"
#include "py/surface.hpp"

namespace tessivor_py {

namespace solve = tessivor_layout::solve;

// ---------------------------------------------------------------- result classes

namespace {

// Wraps one solve::Rect by value. The table below gives it getters but no setters, so its fields
// cannot change after new_rect fills them in.
struct PyRect {
    PyObject_HEAD
    solve::Rect value;
};

// Holds one solve::AxesLayout by value. Each rectangle getter builds a separate Rect object that
// copies one member, so reading a rectangle never shares storage with this object.
struct PyAxesLayout {
    PyObject_HEAD
    solve::AxesLayout value;
};

// The Layout lives on the heap and is freed in layout_dealloc. tp_alloc zeroes the pointer, so an
// instance that is dropped before new_layout assigns it deletes a null pointer, which does
// nothing.
struct PyLayout {
    PyObject_HEAD
    solve::Layout* value;  // owned
};

// These casts assume self is an instance of the matching type. That holds because each getter is
// installed only on its own type's getset table.
const solve::Rect& rect_of(PyObject* self) { return reinterpret_cast<PyRect*>(self)->value; }
const solve::AxesLayout& axes_of(PyObject* self) { return reinterpret_cast<PyAxesLayout*>(self)->value; }
const solve::Layout& layout_of(PyObject* self) { return *reinterpret_cast<PyLayout*>(self)->value; }

// An instance whose C++ fields the caller fills in (zeroed by tp_alloc).
PyObject* alloc(PyTypeObject* type) { return type ? type->tp_alloc(type, 0) : nullptr; }

// Returns a new reference, or nullptr with the allocation error already set. On success the zeroed
// field is overwritten with a copy of r.
PyObject* new_rect(const solve::Rect& r) {
    PyObject* obj = alloc(rect_type());
    if (obj) reinterpret_cast<PyRect*>(obj)->value = r;
    return obj;
}

// Same pattern as new_rect: the whole AxesLayout, with its eight rectangles, is copied into the
// new object.
PyObject* new_axes_layout(const solve::AxesLayout& a) {
    PyObject* obj = alloc(axes_layout_type());
    if (obj) reinterpret_cast<PyAxesLayout*>(obj)->value = a;
    return obj;
}

// The layout is taken by value and moved onto the heap. Ref owns the object until the pointer is
// set, so an early exit frees the half-built instance.
PyObject* new_layout(solve::Layout layout) {
    Ref obj(alloc(layout_type()));
    if (!obj) return nullptr;
    reinterpret_cast<PyLayout*>(obj.get())->value = new solve::Layout(std::move(layout));
    return obj.release();
}

// Python cannot call these classes: instances come only from solve_layout.
PyObject* refuse_new(PyTypeObject* type, PyObject*, PyObject*) {
    // Builds the message "cannot create 'module.Qualname' instances" from the type's __module__
    // and qualified name. If either lookup fails, that lookup's error is left in place instead,
    // and nullptr is returned on every path.
    Ref module(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__module__"));
    if (!module) return nullptr;
    Ref qualname(PyType_GetQualName(type));
    if (!qualname) return nullptr;
    PyErr_Format(PyExc_TypeError, "cannot create '%U.%U' instances", module.get(), qualname.get());
    return nullptr;
}

// An instance of a type built from a spec holds a reference to its type. So the type is read
// before tp_free releases self, and its reference is dropped only after the memory is gone.
void dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

// The owned Layout is deleted first, while the pointer to it is still readable, and then the
// shared dealloc frees the object and its type reference.
void layout_dealloc(PyObject* self) {
    delete reinterpret_cast<PyLayout*>(self)->value;
    dealloc(self);
}

// Every read returns a new object holding a copy.
template <double solve::Rect::*F>
PyObject* rect_field(PyObject* self, void*) {
    // The pointer-to-member template argument picks x, y, w or h, so one function body serves all
    // four plain fields.
    return PyFloat_FromDouble(rect_of(self).*F);
}
// Derived on each read, not stored: for x=10 and w=30 this returns 40.
PyObject* rect_x1(PyObject* self, void*) { return PyFloat_FromDouble(rect_of(self).x + rect_of(self).w); }
// Because y grows downwards, y + h is the bottom edge: y=20 and h=50 give 70.
PyObject* rect_y1(PyObject* self, void*) { return PyFloat_FromDouble(rect_of(self).y + rect_of(self).h); }

// Each field is passed to format_fixed with precision 2 and joined into "Rect(x=..., y=..., w=...,
// h=...)".
PyObject* rect_repr(PyObject* self) {
    using tessivor_core::format_fixed;
    const solve::Rect& r = rect_of(self);
    const std::string text = "Rect(x=" + format_fixed(r.x, 2) + ", y=" + format_fixed(r.y, 2) +
                             ", w=" + format_fixed(r.w, 2) + ", h=" + format_fixed(r.h, 2) + ")";
    return to_py(text);
}

// Instantiated once per AxesLayout rectangle member. Each read builds a separate Rect through
// new_rect.
template <solve::Rect solve::AxesLayout::*F>
PyObject* axes_rect(PyObject* self, void*) {
    return new_rect(axes_of(self).*F);
}

// Builds a separate list of separate AxesLayout objects on every access, so changing the list does
// not affect the Layout.
PyObject* layout_axes(PyObject* self, void*) {
    const std::vector<solve::AxesLayout>& axes = layout_of(self).axes;
    // PyList_New leaves every slot NULL. If an item fails partway through, dropping the Ref frees
    // the partly filled list.
    Ref list(PyList_New(Py_ssize_t(axes.size())));
    if (!list) return nullptr;
    for (size_t i = 0; i < axes.size(); ++i) {
        PyObject* item = new_axes_layout(axes[i]);
        if (!item) return nullptr;
        // PyList_SET_ITEM steals the reference to item, so nothing else releases it.
        PyList_SET_ITEM(list.get(), Py_ssize_t(i), item);
    }
    return list.release();
}
// Like every other getter, these return a separate Rect copied from the stored band.
PyObject* layout_suptitle(PyObject* self, void*) { return new_rect(layout_of(self).suptitle); }
PyObject* layout_legend(PyObject* self, void*) { return new_rect(layout_of(self).legend); }

// A null setter makes each attribute read-only, so assigning to it raises AttributeError. The
// all-null entry ends the table.
PyGetSetDef RECT_GETSET[] = {
    {"x", rect_field<&solve::Rect::x>, nullptr, "Left edge, in points.", nullptr},
    {"y", rect_field<&solve::Rect::y>, nullptr, "Top edge, in points (y down).", nullptr},
    {"w", rect_field<&solve::Rect::w>, nullptr, "Width, in points.", nullptr},
    {"h", rect_field<&solve::Rect::h>, nullptr, "Height, in points.", nullptr},
    {"x1", rect_x1, nullptr, "Right edge: x + w.", nullptr},
    {"y1", rect_y1, nullptr, "Bottom edge: y + h.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Eight rectangles, each read through the axes_rect template with its own member pointer.
PyGetSetDef AXES_GETSET[] = {
    {"cell", axes_rect<&solve::AxesLayout::cell>, nullptr, "The grid cell (or span of cells).", nullptr},
    {"plot", axes_rect<&solve::AxesLayout::plot>, nullptr, "The plot area.", nullptr},
    {"title", axes_rect<&solve::AxesLayout::title>, nullptr, "The title band, full cell width.", nullptr},
    {"xlabel", axes_rect<&solve::AxesLayout::xlabel>, nullptr, "The x-label band.", nullptr},
    {"ylabel", axes_rect<&solve::AxesLayout::ylabel>, nullptr, "The y-label band, full cell height.", nullptr},
    {"x_tick", axes_rect<&solve::AxesLayout::x_tick>, nullptr, "The x-tick band below the plot.", nullptr},
    {"y_tick", axes_rect<&solve::AxesLayout::y_tick>, nullptr, "The y-tick band left of the plot.", nullptr},
    {"cbar", axes_rect<&solve::AxesLayout::cbar>, nullptr, "The colorbar band.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The axes entry builds a list; suptitle and legend each build one Rect.
PyGetSetDef LAYOUT_GETSET[] = {
    {"axes", layout_axes, nullptr, "One AxesLayout per axes.", nullptr},
    {"suptitle", layout_suptitle, nullptr, "The figure title band.", nullptr},
    {"legend", layout_legend, nullptr, "The figure legend band.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// name must be a static string: the type keeps it as its bare name.
PyTypeObject* read_only_type(const char* name, const char* doc, size_t basicsize, PyGetSetDef* getset,
                             destructor del, reprfunc repr) {
    // With Py_tp_new set to refuse_new, calling any of these classes from Python raises TypeError.
    // Instances can only be built in C++ through the new_ helpers.
    PyType_Slot slots[] = {
        {Py_tp_doc, const_cast<char*>(doc)},
        {Py_tp_new, reinterpret_cast<void*>(refuse_new)},
        {Py_tp_dealloc, reinterpret_cast<void*>(del)},
        {Py_tp_getset, getset},
        {repr ? Py_tp_repr : 0, reinterpret_cast<void*>(repr)},  // without a repr this ends the list
        {0, nullptr},
    };
    // The basic size comes from the wrapper struct and the item size is 0. Only Py_TPFLAGS_DEFAULT
    // is set, so the type takes no subclasses and no garbage-collector tracking.
    PyType_Spec spec = {name, int(basicsize), 0, Py_TPFLAGS_DEFAULT, slots};
    return make_type(&spec);
}

}  // namespace

// Types are created on first use and kept; guarded by the interpreter lock.
PyTypeObject* rect_type() {
    // The cache is filled only on success. If creation returns null, the next call tries again.
    static PyTypeObject* type = nullptr;
    if (!type)
        type = read_only_type("Rect", "An axis-aligned rectangle `(x, y, w, h)` returned by [`solve_layout`].",
                              sizeof(PyRect), RECT_GETSET, dealloc, rect_repr);
    return type;
}

// AxesLayout has no custom repr, so its slot list ends at the conditional repr entry.
PyTypeObject* axes_layout_type() {
    static PyTypeObject* type = nullptr;
    if (!type)
        type = read_only_type("AxesLayout", "Computed rectangles for one axes.", sizeof(PyAxesLayout), AXES_GETSET,
                              dealloc, nullptr);
    return type;
}

// This is the only type here whose dealloc frees extra memory, the heap Layout.
PyTypeObject* layout_type() {
    static PyTypeObject* type = nullptr;
    if (!type)
        type = read_only_type("Layout", "The full solved figure layout.", sizeof(PyLayout), LAYOUT_GETSET,
                              layout_dealloc, nullptr);
    return type;
}

// ---------------------------------------------------------------- argument kinds

namespace {

// A cells item: a tuple of exactly nine floats.
struct BandsArg {
    // Filled in tuple order by the BandsArg convert below.
    solve::CellBands bands;
};

// A spans item: a tuple of exactly four counts.
struct SpanArg {
    // Filled from the tuple as (row, col, rowspan, colspan).
    solve::Span span;
};

// Found by argument-dependent lookup from the sequence converter.
bool convert(PyObject* obj, BandsArg& out) {
    // PyTuple_GET_ITEM below does no bounds check, so the length check must pass first. The
    // positions map in order: (20, 14, 18, 12, 30, 0, 0, 0, 0) sets title_h=20, xlabel_h=14,
    // ylabel_w=18, x_tick_h=12 and y_tick_w=30.
    if (!check_tuple(obj, 9)) return false;
    solve::CellBands& b = out.bands;
    double* fields[] = {&b.title_h,  &b.xlabel_h, &b.ylabel_w,   &b.x_tick_h,   &b.y_tick_w,
                        &b.cbar_w,   &b.cbar_h,   &b.left_min_w, &b.right_pad_w};
    // The qualified name is needed: inside this unnamed namespace, an unqualified convert would
    // find only the BandsArg and SpanArg overloads and hide the scalar ones. The first item that
    // fails to convert stops the loop, with its error left in place.
    for (Py_ssize_t i = 0; i < 9; ++i)
        if (!tessivor_py::convert(PyTuple_GET_ITEM(obj, i), *fields[i])) return false;
    return true;
}

bool convert(PyObject* obj, SpanArg& out) {
    if (!check_tuple(obj, 4)) return false;
    // Each of the four counts converts into a size_t.
    size_t* fields[] = {&out.span.row, &out.span.col, &out.span.rowspan, &out.span.colspan};
    for (Py_ssize_t i = 0; i < 4; ++i)
        if (!tessivor_py::convert(PyTuple_GET_ITEM(obj, i), *fields[i])) return false;
    return true;
}

// ---------------------------------------------------------------- functions

const FnSpec NICE_TICKS(nullptr, "nice_ticks(vmin, vmax, max_ticks=7)",
    "Locates nice axis ticks for the interval [vmin, vmax] and returns (value, label) pairs\n"
    "in increasing order: multiples of 1, 2, 2.5 or 5 times a power of ten, at most\n"
    "max(max_ticks, 2) of them, each labelled with just enough decimals for the step.\n"
    "Backed by tessivor_layout::ticks.");
const FnSpec CUBE_SCREEN_BBOX(nullptr, "cube_screen_bbox(elev, azim)",
    "Returns the projected screen bounding box (min_x, max_x, min_y, max_y) of the unit cube\n"
    "for the camera at elev, azim (degrees), which the caller needs to work out the device\n"
    "scale before any vertex is projected.");
const FnSpec PROJECT3D(nullptr,
    "project3d(xs, ys, zs, elev, azim, xmin, xspan, ymin, yspan, zmin, zspan, ccx, ccy, scx, scy, scale)",
    "Projects data-space vertices to device space through the 3D camera in one pass, returning\n"
    "(device_x, device_y, depth) parallel to the inputs: the 3D counterpart of the line fast\n"
    "path's in-core transform. A larger depth is nearer the eye.");
// The order of the nine band fields in this docstring must match the fields array in
// convert(BandsArg).
const FnSpec SOLVE_LAYOUT(nullptr,
    "solve_layout(width, height, nrows, ncols, cells, outer_margin=5.0, hspace=0.0, wspace=0.0, "
    "suptitle_h=0.0, legend_w=0.0, spans=None, width_ratios=None, height_ratios=None)",
    "Solves the figure layout in one pass. cells is a row-major list of band-size tuples in\n"
    "points: (title_h, xlabel_h, ylabel_w, x_tick_h, y_tick_w, cbar_w, cbar_h, left_min_w,\n"
    "right_pad_w); a positive cbar_h reserves a horizontal colorbar beneath the plot instead\n"
    "of the vertical one beside it. Returns a Layout with every reserved rectangle.");

// match binds positional and keyword arguments to the signature, then all converts them in
// signature order into the locals. A failure at either step returns nullptr with the Python error
// already set.
PyObject* nice_ticks(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(NICE_TICKS, args, nargs, kwnames)) return nullptr;
        double vmin = 0, vmax = 0;
        size_t max_ticks = 0;
        if (!a.all(vmin, vmax, max_ticks)) return nullptr;
        auto ticks = tessivor_layout::ticks::nice_ticks(vmin, vmax, max_ticks);
        // The ticks call returns either a tick vector or an error; the error is raised as a Python
        // exception.
        if (!ticks) return raise(ticks.error());
        Ref list(PyList_New(Py_ssize_t(ticks->size())));
        if (!list) return nullptr;
        for (size_t i = 0; i < ticks->size(); ++i) {
            // Each entry becomes a (value, label) tuple, in the order the ticks routine produced
            // them.
            PyObject* item = tuple_of({to_py((*ticks)[i].value), to_py((*ticks)[i].label)});
            if (!item) return nullptr;
            PyList_SET_ITEM(list.get(), Py_ssize_t(i), item);
        }
        return list.release();
    });
}

PyObject* cube_screen_bbox(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(CUBE_SCREEN_BBOX, args, nargs, kwnames)) return nullptr;
        double elev = 0, azim = 0;
        if (!a.all(elev, azim)) return nullptr;
        // The four-value bounding box is converted to a Python tuple in one step.
        return to_py(tessivor_layout::projection::cube_screen_bbox(elev, azim));
    });
}

PyObject* project3d(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(PROJECT3D, args, nargs, kwnames)) return nullptr;
        // The three coordinate arrays come first and the thirteen camera and scale values follow,
        // matching the PROJECT3D signature order exactly.
        F64Data xs, ys, zs;
        tessivor_layout::projection::Projection p{};
        if (!a.all(xs, ys, zs, p.elev, p.azim, p.xmin, p.xspan, p.ymin, p.yspan, p.zmin, p.zspan, p.ccx, p.ccy,
                   p.scx, p.scy, p.scale))
            return nullptr;
        // Projects every vertex in one call. Its x, y and depth outputs line up index by index
        // with the inputs.
        const auto out = tessivor_layout::projection::project(xs.values, ys.values, zs.values, p);
        return tuple_of({to_py(out.x), to_py(out.y), to_py(out.depth)});
    });
}

PyObject* solve_layout(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(SOLVE_LAYOUT, args, nargs, kwnames)) return nullptr;
        solve::FigureSpec spec;
        // Cells are converted into the BandsArg wrapper so that the sequence converter can find
        // the nine-float tuple overload.
        std::vector<BandsArg> cells;
        // None leaves this optional empty. A list, even an empty one, engages it.
        std::optional<std::vector<SpanArg>> spans;
        if (!a.all(spec.width, spec.height, spec.nrows, spec.ncols, cells, spec.outer_margin, spec.hspace,
                   spec.wspace, spec.suptitle_h, spec.legend_w, spans, spec.width_ratios, spec.height_ratios))
            return nullptr;
        spec.cells.reserve(cells.size());
        for (const BandsArg& c : cells) spec.cells.push_back(c.bands);
        if (spans) {
            // emplace runs for any given list, so spans=[] passes an engaged but empty vector,
            // while None leaves spec.spans disengaged.
            spec.spans.emplace();
            spec.spans->reserve(spans->size());
            for (const SpanArg& s : *spans) spec.spans->push_back(s.span);
        }
        // A failed solve is raised as an exception. On success the Layout is moved, not copied,
        // into the new Python object.
        auto layout = solve::solve(spec);
        if (!layout) return raise(layout.error());
        return new_layout(std::move(*layout));
    });
}

}  // namespace

// Each FnDef pairs a signature spec with its fast-call implementation. The fn_ prefix is what the
// module's function list picks up.
const FnDef fn_nice_ticks = fast_fn(NICE_TICKS, nice_ticks);
const FnDef fn_cube_screen_bbox = fast_fn(CUBE_SCREEN_BBOX, cube_screen_bbox);
const FnDef fn_project3d = fast_fn(PROJECT3D, project3d);
const FnDef fn_solve_layout = fast_fn(SOLVE_LAYOUT, solve_layout);

}  // namespace tessivor_py
