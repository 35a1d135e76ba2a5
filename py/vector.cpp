// Vector exports of the Scene: PDF and SVG.
#include "py/scene.hpp"
#include "py/surface.hpp"
#include "render-pdf/renderer.hpp"
#include "render-svg/document.hpp"

namespace tessivor_py {
namespace {

const FnSpec TO_PDF("Scene", "to_pdf($self, tagged=False, title=None, alt=None, dpi=200.0)",
    "Renders the scene to a one-page PDF document and returns its bytes. Text is real: its fonts are\n"
    "embedded, subset to the glyphs used, and it can be selected, searched and edited. With tagged,\n"
    "the document is tagged for accessibility (PDF/UA): its content is one Figure element whose\n"
    "alternative text is alt (\"figure\" when None; an empty alt marks the content decorative), and\n"
    "it records the title (when None or empty, alt, else \"figure\"), the producer and the language.\n"
    "dpi sets the resolution of any embedded raster, such as a heatmap or a contour fill.");
const FnSpec TO_SVG("Scene", "to_svg($self, dpi=200.0)",
    "Renders the scene to an SVG document string with real <text> elements in embedded fonts.\n"
    "dpi sets the resolution of any embedded raster, such as a heatmap or a contour fill.");

// The shared borrow is held for the whole call, including the stretch with the interpreter lock
// released, so no builder can change the scene while the PDF is written. Omitted title and alt
// stay empty optionals.
PyObject* to_pdf(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(TO_PDF, args, nargs, kwnames)) return nullptr;
        SharedBorrow borrow(self);
        if (!borrow.ok()) return nullptr;
        bool tagged = false;
        std::optional<std::string> title, alt;
        double dpi = 200.0;
        if (!a.all(tagged, title, alt, dpi)) return nullptr;
        const tessivor_core::Scene& scene = borrow.scene();
        // The scene reference is taken before the lock is dropped, and the lambda touches only C++
        // data. The result carries either the bytes or an error.
        auto pdf = without_gil([&] { return tessivor_render_pdf::pdf_document(scene, tagged, title, alt, dpi); });
        // raise turns the error into a Python exception, and its result is returned as the call's
        // result.
        if (!pdf) return raise(pdf.error());
        // The byte count is cast to Py_ssize_t, the size type that PyBytes_FromStringAndSize
        // takes.
        return PyBytes_FromStringAndSize(pdf->data(), Py_ssize_t(pdf->size()));
    });
}

PyObject* to_svg(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(TO_SVG, args, nargs, kwnames)) return nullptr;
        SharedBorrow borrow(self);
        if (!borrow.ok()) return nullptr;
        double dpi = 200.0;
        if (!a.all(dpi)) return nullptr;
        const tessivor_core::Scene& scene = borrow.scene();
        // Unlike the PDF path, the SVG render returns a plain string with no error branch.
        const std::string svg = without_gil([&] { return tessivor_render_svg::svg_document(scene, dpi); });
        // to_py hands the document back to Python as a string.
        return to_py(svg);
    });
}

}  // namespace

const FnDef m_to_pdf = fast_fn(TO_PDF, to_pdf);
const FnDef m_to_svg = fast_fn(TO_SVG, to_svg);

}  // namespace tessivor_py
