// Raster exports: PNG, GIF and APNG.
#include "py/scene.hpp"
#include "py/surface.hpp"
#include "render-raster/animation.hpp"
#include "render-raster/png_export.hpp"

namespace tessivor_py {
namespace {

const FnSpec TO_PNG("Scene", "to_png($self, dpi=200.0, transparent=False)",
    "Renders the scene at dpi dots per inch and returns the PNG file as bytes; the file records\n"
    "its physical size (pHYs). The vector exports do not depend on dpi. transparent replaces the\n"
    "white page by an alpha channel. The interpreter lock is released while rendering, so exports\n"
    "from several Python threads run concurrently.");
const FnSpec SCENES_TO_GIF(nullptr, "scenes_to_gif(scenes, scale, delay_cs, infinite=True)",
    "Encodes a sequence of equally sized scenes as an animated GIF and returns its bytes. scale is\n"
    "dpi/72 (device pixels per point); delay_cs is the delay of every frame in centiseconds;\n"
    "infinite loops forever instead of playing once.");
const FnSpec SCENES_TO_APNG(nullptr, "scenes_to_apng(scenes, dpi, delay_num, delay_den, infinite=True)",
    "Encodes a sequence of equally sized scenes as an animated PNG in full colour, without colour\n"
    "quantisation, and returns its bytes. delay_num / delay_den is the delay of every frame in\n"
    "seconds; infinite loops forever instead of playing once.");

PyObject* to_png(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(TO_PNG, args, nargs, kwnames)) return nullptr;
        // The shared borrow is held until the function returns, across the unlocked render. While
        // it is held no thread can take an exclusive borrow, so the scene cannot change
        // mid-render.
        SharedBorrow borrow(self);
        if (!borrow.ok()) return nullptr;
        double dpi = 0;
        bool transparent = false;
        if (!a.all(dpi, transparent)) return nullptr;
        const tessivor_core::Scene& scene = borrow.scene();
        // The scene reference stays valid while the lock is released because the borrow keeps it
        // from being built on.
        auto png = without_gil([&] { return tessivor_render_raster::scene_to_png(scene, dpi, transparent); });
        if (!png) return raise(png.error());
        // The encoded bytes are copied into a new bytes object.
        return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(png->data()), Py_ssize_t(png->size()));
    });
}

// Shared borrows of every scene, taken in order before the lock is released.
// A scene that another thread is building on is a broken invariant of the
// animation writers: the internal error, with every borrow taken so far
// released on the way out.
std::vector<SharedBorrow> borrow_all(const SceneList& list) {
    std::vector<SharedBorrow> borrows;
    borrows.reserve(list.scenes.size());
    for (const Ref& scene : list.scenes) {
        SharedBorrow b(scene.get());
        if (!b.ok()) {
            // The RuntimeError that SharedBorrow set is discarded, so only the internal error is
            // reported.
            PyErr_Clear();
            tessivor_core::internal_error("Already mutably borrowed");
        }
        borrows.push_back(std::move(b));
    }
    return borrows;
}

// The raw pointers are valid only while the borrows vector lives. Both callers keep it in a local
// that outlives the unlocked encode.
std::vector<const tessivor_core::Scene*> core_scenes(const std::vector<SharedBorrow>& borrows) {
    std::vector<const tessivor_core::Scene*> out;
    out.reserve(borrows.size());
    for (const SharedBorrow& b : borrows) out.push_back(&b.scene());
    return out;
}

PyObject* scenes_to_gif(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(SCENES_TO_GIF, args, nargs, kwnames)) return nullptr;
        SceneList list;
        double scale = 0;
        // The delay is a 16-bit count of centiseconds: 10 means 0.1 s for every frame.
        uint16_t delay_cs = 0;
        bool infinite = false;
        if (!a.all(list, scale, delay_cs, infinite)) return nullptr;
        // Every scene is borrowed before the lock is released, and the borrows are released
        // together when the vector goes out of scope.
        const std::vector<SharedBorrow> borrows = borrow_all(list);
        const auto scenes = core_scenes(borrows);
        auto gif = without_gil(
            [&] { return tessivor_render_raster::scenes_to_gif(scenes, scale, delay_cs, infinite); });
        if (!gif) return raise(gif.error());
        return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(gif->data()), Py_ssize_t(gif->size()));
    });
}

PyObject* scenes_to_apng(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(SCENES_TO_APNG, args, nargs, kwnames)) return nullptr;
        SceneList list;
        double dpi = 0;
        // The delay is a fraction of seconds: delay_num=1 and delay_den=10 give 0.1 s for every
        // frame.
        uint16_t delay_num = 0, delay_den = 0;
        bool infinite = false;
        if (!a.all(list, dpi, delay_num, delay_den, infinite)) return nullptr;
        const std::vector<SharedBorrow> borrows = borrow_all(list);
        const auto scenes = core_scenes(borrows);
        auto apng = without_gil([&] {
            return tessivor_render_raster::scenes_to_apng(scenes, dpi, delay_num, delay_den, infinite);
        });
        if (!apng) return raise(apng.error());
        return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(apng->data()), Py_ssize_t(apng->size()));
    });
}

}  // namespace

// to_png is a Scene method (m_ prefix); the two animation encoders are module functions (fn_
// prefix).
const FnDef m_to_png = fast_fn(TO_PNG, to_png);
const FnDef fn_scenes_to_gif = fast_fn(SCENES_TO_GIF, scenes_to_gif);
const FnDef fn_scenes_to_apng = fast_fn(SCENES_TO_APNG, scenes_to_apng);

}  // namespace tessivor_py
