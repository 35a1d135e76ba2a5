// The Scene class: constructor, borrows, the method table, and the general
// path, image and group builders.
#include "py/scene.hpp"

#include "py/surface.hpp"

namespace tessivor_py {

namespace {

// Encodes the borrow state in one atomic word: 0 means free, 1 up to EXCLUSIVE-2 counts shared
// borrows, and the all-ones value marks an exclusive borrow.
constexpr uintptr_t EXCLUSIVE = ~uintptr_t(0);

PyScene* as_scene(PyObject* self) { return reinterpret_cast<PyScene*>(self); }

}  // namespace

// ---------------------------------------------------------------- borrows

ExclusiveBorrow::ExclusiveBorrow(PyObject* self) {
    PyScene* s = as_scene(self);
    uintptr_t expected = 0;
    // Succeeds only from 0, so any shared or exclusive holder makes it fail. The acquire order
    // pairs with the release in both destructors.
    if (s->borrow.compare_exchange_strong(expected, EXCLUSIVE, std::memory_order_acquire))
        scene_ = s;
    else
        PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
}

ExclusiveBorrow::~ExclusiveBorrow() {
    // Only a successful borrow resets the word, so a failed one leaves another holder's state
    // untouched.
    if (scene_) scene_->borrow.store(0, std::memory_order_release);
}

bool SharedBorrow::try_acquire(PyScene* s) {
    // On failure, compare_exchange_weak reloads current and the loop checks again. Rejecting
    // EXCLUSIVE-1 stops a shared count from ever reaching the exclusive sentinel: current=3
    // becomes 4, but EXCLUSIVE-1 is refused.
    uintptr_t current = s->borrow.load(std::memory_order_relaxed);
    do {
        if (current == EXCLUSIVE || current == EXCLUSIVE - 1) return false;
    } while (!s->borrow.compare_exchange_weak(current, current + 1, std::memory_order_acquire));
    return true;
}

SharedBorrow::SharedBorrow(PyObject* self) {
    PyScene* s = as_scene(self);
    // On failure a RuntimeError is set; callers check ok() before using the scene.
    if (try_acquire(s))
        scene_ = s;
    else
        PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
}

SharedBorrow::~SharedBorrow() {
    // Each successful shared borrow gives back exactly one count.
    if (scene_) scene_->borrow.fetch_sub(1, std::memory_order_release);
}

// ---------------------------------------------------------------- builders

namespace {

const FnSpec ADD_PATH("Scene",
                      "add_path($self, points, stroke_color=None, stroke_width=1.0, fill_color=None, close=False, "
                      "dash=None, cap=\"butt\", join=\"round\", fill_rule=\"nonzero\")",
                      "Adds a polyline or polygon through the given (x, y) points, in the current local\n"
                      "coordinates (points, y down, origin top left). It is stroked when a stroke colour is\n"
                      "given and filled when a fill colour is given.");

PyObject* add_path(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(ADD_PATH, args, nargs, kwnames)) return nullptr;
        // The exclusive borrow is taken before arguments are converted, so a busy scene is
        // rejected first. It is held until the builder call returns.
        ExclusiveBorrow borrow(self);
        if (!borrow.ok()) return nullptr;
        std::vector<std::array<double, 2>> points;
        std::optional<Color> stroke_color, fill_color;
        double stroke_width = 0;
        bool close = false;
        std::optional<std::vector<float>> dash;
        std::string cap, join, fill_rule;
        // Colours, dash and the style names are converted here; turning them into path data is
        // left to the builder.
        if (!a.all(points, stroke_color, stroke_width, fill_color, close, dash, cap, join, fill_rule)) return nullptr;
        borrow.builder().add_path(points, stroke_color, stroke_width, fill_color, close, std::move(dash), cap, join,
                                  fill_rule);
        Py_RETURN_NONE;
    });
}

const FnSpec ADD_IMAGE("Scene", "add_image($self, rgba, width, height, x, y, w, h, flip_x=False, flip_y=False)",
                       "Adds an RGBA8 image (row-major, straight alpha) filling the rectangle (x, y, w, h).\n"
                       "flip_x and flip_y mirror the pixel grid, for inverted axes.");

PyObject* add_image(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(ADD_IMAGE, args, nargs, kwnames)) return nullptr;
        ExclusiveBorrow borrow(self);
        if (!borrow.ok()) return nullptr;
        ByteTable rgba;
        uint32_t width = 0, height = 0;
        double x = 0, y = 0, w = 0, h = 0;
        bool flip_x = false, flip_y = false;
        if (!a.all(rgba, width, height, x, y, w, h, flip_x, flip_y)) return nullptr;
        // The pixel bytes are moved into the builder rather than copied.
        borrow.builder().add_image(std::move(rgba.bytes), width, height, x, y, w, h, flip_x, flip_y);
        Py_RETURN_NONE;
    });
}

const FnSpec BEGIN_GROUP("Scene", "begin_group($self, a, b, c, d, e, f, clip=None, opacity=1.0, clip_circle=None)",
                         "Opens a group with the affine matrix [a b c d e f], mapping (x, y) to\n"
                         "(a*x + c*y + e, b*x + d*y + f), an optional clip in the group's local space\n"
                         "(a rectangle (x, y, w, h) or a circle (cx, cy, r)) and an opacity. Later drawing\n"
                         "calls go into the group until end_group.");

PyObject* begin_group(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(BEGIN_GROUP, args, nargs, kwnames)) return nullptr;
        ExclusiveBorrow borrow(self);
        if (!borrow.ok()) return nullptr;
        // The six entries are passed on as the affine matrix: (1, 0, 0, 1, 10, 20) maps (x, y) to
        // (x + 10, y + 20).
        double m[6] = {0, 0, 0, 0, 0, 0};
        std::optional<std::array<double, 4>> clip;
        float opacity = 0;
        std::optional<std::array<double, 3>> clip_circle;
        if (!a.all(m[0], m[1], m[2], m[3], m[4], m[5], clip, opacity, clip_circle)) return nullptr;
        borrow.builder().begin_group(m[0], m[1], m[2], m[3], m[4], m[5], clip, opacity, clip_circle);
        Py_RETURN_NONE;
    });
}

const FnSpec END_GROUP("Scene", "end_group($self)",
                       "Closes the most recently opened group and appends it to its parent.");

// This is a no-argument method, so the second parameter is never read.
PyObject* end_group(PyObject* self, PyObject*) {
    return guard([&]() -> PyObject* {
        ExclusiveBorrow borrow(self);
        if (!borrow.ok()) return nullptr;
        borrow.builder().end_group();
        Py_RETURN_NONE;
    });
}

// ---------------------------------------------------------------- the type

const FnSpec SCENE = FnSpec::constructor(
    "Scene(width, height)",
    "A retained drawing of width x height points (1/72 inch), origin top left, y down.\n"
    "Drawing methods append nodes; the exporters render the whole scene.");

// The signature is checked and converted before anything is allocated. If allocation fails, no
// object is left behind.
PyObject* scene_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(SCENE, args, kwargs)) return nullptr;
        double width = 0, height = 0;
        if (!a.all(width, height)) return nullptr;
        Ref self(type->tp_alloc(type, 0));
        if (!self) return nullptr;
        PyScene* s = as_scene(self.get());
        // tp_alloc hands back zeroed raw memory, so the atomic is constructed in place, starting
        // at 0 (unborrowed).
        new (&s->borrow) std::atomic<uintptr_t>(0);
        // The builder is on the heap and owned by the object; scene_dealloc deletes it. If
        // anything fails after tp_alloc, the zeroed pointer makes that delete a no-op.
        s->builder = new tessivor_core::SceneBuilder();
        s->builder->scene.width = width;
        s->builder->scene.height = height;
        return self.release();
    });
}

// The type is read before tp_free, which invalidates self, and its reference is dropped last.
void scene_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    delete as_scene(self)->builder;
    type->tp_free(self);
    Py_DECREF(type);
}

}  // namespace

const FnDef m_add_path = fast_fn(ADD_PATH, add_path);
const FnDef m_add_image = fast_fn(ADD_IMAGE, add_image);
const FnDef m_begin_group = fast_fn(BEGIN_GROUP, begin_group);
const FnDef m_end_group = noargs_fn(END_GROUP, end_group);

PyTypeObject* scene_type() {
    static PyTypeObject* type = nullptr;  // created on first use, guarded by the interpreter lock
    // Created on the first call and cached. A failed creation leaves type null, so a later call
    // tries again.
    if (type) return type;
#define TESSIVOR_ADDRESS(name) &m_##name,
    // The method order comes from the TESSIVOR_SCENE_METHODS list.
    static const FnDef* order[] = {TESSIVOR_SCENE_METHODS(TESSIVOR_ADDRESS)};
#undef TESSIVOR_ADDRESS
    // Static, because the type's method descriptors keep pointers into this array for the life of
    // the process.
    static PyMethodDef methods[std::size(order) + 1];
    for (size_t i = 0; i < std::size(order); ++i)
        methods[i] = PyMethodDef{order[i]->spec->name.c_str(), order[i]->impl, order[i]->flags,
                                 order[i]->spec->doc.c_str()};
    // The all-null entry ends the method table.
    methods[std::size(order)] = PyMethodDef{nullptr, nullptr, 0, nullptr};
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(scene_new)},
        {Py_tp_dealloc, reinterpret_cast<void*>(scene_dealloc)},
        {Py_tp_methods, methods},
        {Py_tp_doc, const_cast<char*>(SCENE.doc.c_str())},
        {0, nullptr},
    };
    // The spec is static like the slots and methods it points to.
    static PyType_Spec spec = {"Scene", sizeof(PyScene), 0, Py_TPFLAGS_DEFAULT, slots};
    type = make_type(&spec);
    return type;
}

bool is_scene(PyObject* obj) {
    PyTypeObject* type = scene_type();
    // Returns false if the type cannot be created. The error that creation left is what lets
    // convert(SceneList) tell that apart from a wrong item type.
    return type && PyObject_TypeCheck(obj, type);
}

}  // namespace tessivor_py

namespace tessivor_py {

// Accepts any sequence of Scene objects. Holding each item in a Ref keeps the scene alive until
// its borrow is taken.
bool convert(PyObject* obj, SceneList& out) {
    if (!check_sequence(obj)) return false;
    out.scenes.clear();
    Ref it(PyObject_GetIter(obj));
    if (!it) return false;
    while (PyObject* raw = PyIter_Next(it.get())) {
        Ref item(raw);
        if (!is_scene(item.get())) {
            // A type-mismatch error is raised only when none is already pending, so an earlier
            // failure, such as in scene_type, is not overwritten.
            if (!PyErr_Occurred()) raise_type_mismatch(item.get(), "Scene");
            return false;
        }
        out.scenes.push_back(std::move(item));
    }
    // PyIter_Next returns null both at the end and on error, so this check tells the two apart.
    return !PyErr_Occurred();
}

}  // namespace tessivor_py
