// Data ranges, histograms, kernel density and contours. The range functions
// hold the interpreter lock (one quick pass); the gridded functions convert
// their arguments, compute with the lock released and convert the result.
#include <algorithm>
#include <cmath>

#include "analysis/contour.hpp"
#include "analysis/contourf.hpp"
#include "analysis/hexbin.hpp"
#include "analysis/histogram.hpp"
#include "analysis/kde.hpp"
#include "analysis/ranges.hpp"
#include "py/surface.hpp"

namespace tessivor_py {
namespace {

namespace ta = tessivor_analysis;

// A large contour set or hexagon grid comes back as hundreds of thousands of
// new tuples, none of which can be part of a cycle. The cyclic collector is
// paused while they are made; it would otherwise walk them again and again as
// they are created.
struct PauseCollector {
    // PyGC_Disable returns whether the collector was on before this call. A pause that starts
    // while the collector is already off, for example inside another pause, therefore leaves it
    // off when it ends, so pauses can nest.
    int was_enabled = PyGC_Disable();
    ~PauseCollector() {
        if (was_enabled) PyGC_Enable();
    }
};

// A null owner makes this a module function, so error messages name it "data_range()". The
// signature text is parsed into the parameter list that Args::match checks calls against.
const FnSpec DATA_RANGE(nullptr, "data_range(values)",
    "Returns (min, max) of the finite values, or None when nothing is finite, so that\n"
    "autoscaling ignores NaN and infinities; one pass, no filtered copy.");
const FnSpec POSITIVE_RANGE(nullptr, "positive_range(values)",
    "Returns (min, max) of the finite values greater than 0, or None, for logarithmic\n"
    "scales whose domain excludes zero and negatives.");
const FnSpec PAIRED_RANGE(nullptr, "paired_range(xs, ys)",
    "Returns ((xmin, xmax), (ymin, ymax)) over the vertices (xs[i], ys[i]) whose two\n"
    "coordinates are finite, or None; a vertex that is not drawn (say x 100 with a NaN y)\n"
    "cannot stretch the x axis.");
// The "=True" in this signature is the only default for two_sided. Args turns it into Py_True when
// the argument is omitted.
const FnSpec OFFSET_RANGE(nullptr, "offset_range(values, offsets, two_sided=True)",
    "Returns the finite range of values + offsets and, when two_sided, values - offsets,\n"
    "or None. Error bars extend both ways from the datum; a bar only from its base to\n"
    "base plus height.");
// An empty description leaves only the signature line and the "--" separator in the docstring,
// which is still enough for introspection to show the parameters.
const FnSpec HISTOGRAM(nullptr, "histogram(values, bins, range=None, density=False)", "");
const FnSpec CONTOUR_LINES(nullptr, "contour_lines(values, w, h, levels)", "");
const FnSpec CONTOURF_IMAGE(nullptr, "contourf_image(values, w, h, edges, band_lut, upsample)", "");
const FnSpec HIST2D(nullptr, "hist2d(xs, ys, nx, ny, xlo, xhi, ylo, yhi)", "");
const FnSpec GAUSSIAN_KDE(nullptr, "gaussian_kde(samples, grid, bandwidth)", "");
const FnSpec HEXBIN(nullptr, "hexbin(xs, ys, gridsize, xlo, xhi, ylo, yhi)", "");

// The values are copied into an owned F64Data, and the range is computed without releasing the
// lock. When no value is finite the result is None; otherwise it is a (min, max) tuple.
PyObject* data_range(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(DATA_RANGE, args, nargs, kwnames)) return nullptr;
        F64Data values;
        if (!a.all(values)) return nullptr;
        return to_py(ta::data_range(values.values));
    });
}

PyObject* positive_range(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(POSITIVE_RANGE, args, nargs, kwnames)) return nullptr;
        F64Data values;
        if (!a.all(values)) return nullptr;
        return to_py(ta::positive_range(values.values));
    });
}

PyObject* paired_range(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(PAIRED_RANGE, args, nargs, kwnames)) return nullptr;
        F64Data xs, ys;
        if (!a.all(xs, ys)) return nullptr;
        return to_py(ta::paired_range(xs.values, ys.values));
    });
}

// All three parameters are converted in signature order. A later conversion failure leaves the
// earlier outputs filled but unused.
PyObject* offset_range(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(OFFSET_RANGE, args, nargs, kwnames)) return nullptr;
        F64Data values, offsets;
        // Args always fills the slot, either from the call or from the signature default True. So
        // this initial false is always overwritten before use.
        bool two_sided = false;
        if (!a.all(values, offsets, two_sided)) return nullptr;
        return to_py(ta::offset_range(values.values, offsets.values, two_sided));
    });
}

// Out-of-range bins or ranges come back as an error value, not an exception, and are raised after
// the lock is held again. A None range converts to an empty optional.
PyObject* histogram(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(HISTOGRAM, args, nargs, kwnames)) return nullptr;
        F64Data values;
        size_t bins = 0;
        std::optional<std::array<double, 2>> range;
        bool density = false;
        if (!a.all(values, bins, range, density)) return nullptr;
        // The lambda reads only C++ copies made by the converters. No Python object is touched
        // while the lock is released.
        const auto r = without_gil([&] { return ta::histogram(values.values, bins, range, density); });
        if (!r) return raise(r.error());
        // std::tie builds a tuple of references, so the edges and counts vectors go straight into
        // a Python (edges, counts) pair without a C++ copy.
        return to_py(std::tie(r->edges, r->counts));
    });
}

PyObject* hist2d(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(HIST2D, args, nargs, kwnames)) return nullptr;
        F64Data xs, ys;
        size_t nx = 0, ny = 0;
        double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
        if (!a.all(xs, ys, nx, ny, xlo, xhi, ylo, yhi)) return nullptr;
        // result_to_py merges the error branch and the conversion that the neighbouring functions
        // write out by hand.
        const auto r = without_gil([&] { return ta::hist2d(xs.values, ys.values, nx, ny, xlo, xhi, ylo, yhi); });
        return result_to_py(r);
    });
}

PyObject* hexbin(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(HEXBIN, args, nargs, kwnames)) return nullptr;
        F64Data xs, ys;
        size_t gridsize = 0;
        double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
        if (!a.all(xs, ys, gridsize, xlo, xhi, ylo, yhi)) return nullptr;
        const auto r = without_gil([&] { return ta::hexbin(xs.values, ys.values, gridsize, xlo, xhi, ylo, yhi); });
        if (!r) return raise(r.error());
        // The pause starts only after the error check and covers only the building of the (cells,
        // sx, sy) objects. It ends when the lambda returns, after the result exists.
        PauseCollector pause;
        return to_py(std::tie(r->cells, r->sx, r->sy));
    });
}

// samples and grid are plain vectors, so they always go through the item-by-item sequence
// converter, never the buffer copy. The result is converted directly, with none of the error
// branch the other gridded functions use.
PyObject* gaussian_kde(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(GAUSSIAN_KDE, args, nargs, kwnames)) return nullptr;
        std::vector<double> samples, grid;
        double bandwidth = 0;
        if (!a.all(samples, grid, bandwidth)) return nullptr;
        return to_py(without_gil([&] { return ta::gaussian_kde(samples, grid, bandwidth); }));
    });
}

// Every contour point lies on a grid line, so one of its two coordinates is a
// whole number below the grid size: those floats (up to a bound) are made
// once per call and shared, which saves a third of the objects of a large
// contour set.
class GridFloats {
public:
    // Every slot starts null, and a float is created the first time its whole number is asked for.
    explicit GridFloats(size_t count) : cache_(count, nullptr) {}
    GridFloats(const GridFloats&) = delete;
    GridFloats& operator=(const GridFloats&) = delete;
    // Only the cache's own references are dropped here. Each float handed out carries its own
    // extra reference, so it outlives the cache.
    ~GridFloats() {
        for (PyObject* f : cache_) Py_XDECREF(f);
    }

    // A value is cached only if it lies in [0, size), is whole and is not negative zero. -0.0
    // compares equal to 0 but must keep its sign, and NaN fails the first test. With 300 slots,
    // 7.0 is shared, while 7.25, -0.0 and 300.0 each get a fresh float.
    PyObject* get(double v) {
        if (!(v >= 0.0 && v < double(cache_.size()) && v == std::floor(v) && !std::signbit(v)))
            return PyFloat_FromDouble(v);
        // This is a reference into the vector, so a float created here fills the slot for later
        // calls.
        PyObject*& f = cache_[size_t(v)];
        // If creation fails, nullptr is returned with the error set and the slot stays empty.
        if (!f && !(f = PyFloat_FromDouble(v))) return nullptr;
        // Each caller receives a new reference it may hand to a tuple, while the cache keeps its
        // own.
        Py_INCREF(f);
        return f;
    }

private:
    std::vector<PyObject*> cache_;
};

// [(x, y), ...]
PyObject* points_to_py(const std::vector<ta::XY>& points, GridFloats& floats) {
    // PyList_New leaves the items null. If a point fails, the Ref releases the partly filled list,
    // which tolerates the remaining null items.
    Ref list(PyList_New(Py_ssize_t(points.size())));
    if (!list) return nullptr;
    for (size_t k = 0; k < points.size(); ++k) {
        // tuple_of takes both references, and if either float failed it releases the other.
        PyObject* item = tuple_of({floats.get(points[k][0]), floats.get(points[k][1])});
        if (!item) return nullptr;
        PyList_SET_ITEM(list.get(), Py_ssize_t(k), item);
    }
    return list.release();
}

// [(level index, closed, [(x, y), ...]), ...]
PyObject* contour_lines_to_py(const std::vector<ta::ContourLine>& lines, size_t w, size_t h) {
    PauseCollector pause;
    // Each point has x below w or y below h on its grid line, so max(w, h) slots cover every whole
    // coordinate. The cap of 65536 stops a very long grid from allocating a huge table. For
    // example, w 300 and h 200 give 300 slots.
    GridFloats floats(std::min<size_t>(std::max(w, h), size_t(1) << 16));
    Ref list(PyList_New(Py_ssize_t(lines.size())));
    if (!list) return nullptr;
    for (size_t k = 0; k < lines.size(); ++k) {
        const auto& line = lines[k];
        // If points_to_py fails, tuple_of still releases the level and closed objects that were
        // already made.
        PyObject* item = tuple_of({to_py(line.level), to_py(line.closed), points_to_py(line.points, floats)});
        if (!item) return nullptr;
        PyList_SET_ITEM(list.get(), Py_ssize_t(k), item);
    }
    return list.release();
}

PyObject* contour_lines(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(CONTOUR_LINES, args, nargs, kwnames)) return nullptr;
        F64Data values, levels;
        size_t w = 0, h = 0;
        if (!a.all(values, w, h, levels)) return nullptr;
        const auto r = without_gil([&] { return ta::contour_lines(values.values, w, h, levels.values); });
        if (!r) return raise(r.error());
        // w and h are passed again only to size the shared float cache.
        return contour_lines_to_py(*r, w, h);
    });
}

PyObject* contourf_image(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(CONTOURF_IMAGE, args, nargs, kwnames)) return nullptr;
        F64Data values, edges;
        size_t w = 0, h = 0, upsample = 0;
        ByteTable band_lut;
        if (!a.all(values, w, h, edges, band_lut, upsample)) return nullptr;
        // r is not const so that its pixel buffer can be moved out below.
        auto r = without_gil([&] {
            return ta::contourf_image(values.values, w, h, edges.values, band_lut.bytes, upsample);
        });
        if (!r) return raise(r.error());
        // The pixels are moved into Bytes without a C++ copy. to_py then copies them once into the
        // Python bytes object.
        return tuple_of({to_py(Bytes{std::move(r->pixels)}), to_py(r->width), to_py(r->height)});
    });
}

}  // namespace

// Each FnDef keeps a pointer to its spec and uses the fast calling convention with keywords. Specs
// and definitions are both namespace-scope constants, so the pointers stay valid for the life of
// the program.
const FnDef fn_data_range = fast_fn(DATA_RANGE, data_range);
const FnDef fn_positive_range = fast_fn(POSITIVE_RANGE, positive_range);
const FnDef fn_paired_range = fast_fn(PAIRED_RANGE, paired_range);
const FnDef fn_offset_range = fast_fn(OFFSET_RANGE, offset_range);
const FnDef fn_histogram = fast_fn(HISTOGRAM, histogram);
const FnDef fn_contour_lines = fast_fn(CONTOUR_LINES, contour_lines);
const FnDef fn_contourf_image = fast_fn(CONTOURF_IMAGE, contourf_image);
const FnDef fn_hist2d = fast_fn(HIST2D, hist2d);
const FnDef fn_gaussian_kde = fast_fn(GAUSSIAN_KDE, gaussian_kde);
const FnDef fn_hexbin = fast_fn(HEXBIN, hexbin);

}  // namespace tessivor_py
