// Raster exports: PNG, GIF and APNG.
// Entry points registered before their computation is built raise
// NotImplementedError naming themselves.
#include "py/scene.hpp"
#include "py/surface.hpp"
#include "render-raster/png_export.hpp"

namespace tessivor_py {
namespace {

const FnSpec TO_PNG("Scene", "to_png($self, dpi=200.0, transparent=False)",
    "Renders the scene at dpi dots per inch and returns the PNG file as bytes; the file records\n"
    "its physical size (pHYs). The vector exports do not depend on dpi. transparent replaces the\n"
    "white page by an alpha channel. The interpreter lock is released while rendering, so exports\n"
    "from several Python threads run concurrently.");
const FnSpec SCENES_TO_GIF(nullptr, "scenes_to_gif(scenes, scale, delay_cs, infinite=True)",
    "Renders equally sized scenes as the frames of an animated GIF and returns its bytes.");
const FnSpec SCENES_TO_APNG(nullptr, "scenes_to_apng(scenes, dpi, delay_num, delay_den, infinite=True)",
    "Renders equally sized scenes as the frames of an animated PNG and returns its bytes.");

PyObject* to_png(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(TO_PNG, args, nargs, kwnames)) return nullptr;
        SharedBorrow borrow(self);
        if (!borrow.ok()) return nullptr;
        double dpi = 0;
        bool transparent = false;
        if (!a.all(dpi, transparent)) return nullptr;
        const tessivor_core::Scene& scene = borrow.scene();
        auto png = without_gil([&] { return tessivor_render_raster::scene_to_png(scene, dpi, transparent); });
        if (!png) return raise(png.error());
        return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(png->data()), Py_ssize_t(png->size()));
    });
}

}  // namespace

const FnDef m_to_png = fast_fn(TO_PNG, to_png);
const FnDef fn_scenes_to_gif = fast_fn(SCENES_TO_GIF, not_implemented<SCENES_TO_GIF>);
const FnDef fn_scenes_to_apng = fast_fn(SCENES_TO_APNG, not_implemented<SCENES_TO_APNG>);

}  // namespace tessivor_py
