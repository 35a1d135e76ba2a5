// Text methods of the Scene.
// Entry points registered before their computation is built raise
// NotImplementedError naming themselves.
#include "py/surface.hpp"

namespace tessivor_py {
namespace {

const FnSpec ADD_TEXT("Scene", "add_text($self, x, y, text, size, color=..., font=\"body\")",
    "Adds shaped text with its baseline origin at (x, y).");
const FnSpec MISSING_GLYPHS("Scene", "missing_glyphs($self, text, font=\"body\")",
    "Returns the characters of text that no face of the fallback chain can show.");
const FnSpec MEASURE_TEXT("Scene", "measure_text($self, text, size, font=\"body\")",
    "Returns the advance width of the shaped text in points.");
const FnSpec FONT_VMETRICS("Scene", "font_vmetrics($self, size, font=\"body\")",
    "Returns (ascent, descent, line_gap) of the selected face at size, in points.");
const FnSpec TEXT_DECORATIONS("Scene", "text_decorations($self, size, font=\"body\")",
    "Returns the underline and strikeout offsets and thicknesses of the selected face at size.");

}  // namespace

const FnDef m_add_text = fast_fn(ADD_TEXT, not_implemented<ADD_TEXT>);
const FnDef m_missing_glyphs = fast_fn(MISSING_GLYPHS, not_implemented<MISSING_GLYPHS>);
const FnDef m_measure_text = fast_fn(MEASURE_TEXT, not_implemented<MEASURE_TEXT>);
const FnDef m_font_vmetrics = fast_fn(FONT_VMETRICS, not_implemented<FONT_VMETRICS>);
const FnDef m_text_decorations = fast_fn(TEXT_DECORATIONS, not_implemented<TEXT_DECORATIONS>);

}  // namespace tessivor_py
