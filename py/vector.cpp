// Vector exports of the Scene: PDF and SVG.
// Entry points registered before their computation is built raise
// NotImplementedError naming themselves.
#include "py/surface.hpp"

namespace tessivor_py {
namespace {

const FnSpec TO_PDF("Scene", "to_pdf($self, tagged=False, title=None, alt=None, dpi=...)",
    "Renders the scene to a one-page PDF document and returns its bytes.");
const FnSpec TO_SVG("Scene", "to_svg($self, dpi=...)",
    "Renders the scene to an SVG document and returns its text.");

}  // namespace

const FnDef m_to_pdf = fast_fn(TO_PDF, not_implemented<TO_PDF>);
const FnDef m_to_svg = fast_fn(TO_SVG, not_implemented<TO_SVG>);

}  // namespace tessivor_py
