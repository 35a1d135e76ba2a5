// Vector exports of the Scene: PDF and SVG.
// Entry points registered before their computation is built raise
// NotImplementedError naming themselves.
#include "py/scene.hpp"
#include "py/surface.hpp"
#include "render-svg/document.hpp"

namespace tessivor_py {
namespace {

const FnSpec TO_PDF("Scene", "to_pdf($self, tagged=False, title=None, alt=None, dpi=...)",
    "Renders the scene to a one-page PDF document and returns its bytes.");
const FnSpec TO_SVG("Scene", "to_svg($self, dpi=...)",
    "Renders the scene to an SVG document string with real <text> elements in embedded fonts.\n"
    "dpi sets the resolution of any embedded raster, such as a heatmap or a contour fill.");

PyObject* to_svg(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(TO_SVG, args, nargs, kwnames)) return nullptr;
        SharedBorrow borrow(self);
        if (!borrow.ok()) return nullptr;
        double dpi = 200.0;
        if (!a.all(dpi)) return nullptr;
        const tessivor_core::Scene& scene = borrow.scene();
        const std::string svg = without_gil([&] { return tessivor_render_svg::svg_document(scene, dpi); });
        return to_py(svg);
    });
}

}  // namespace

const FnDef m_to_pdf = fast_fn(TO_PDF, not_implemented<TO_PDF>);
const FnDef m_to_svg = fast_fn(TO_SVG, to_svg);

}  // namespace tessivor_py
