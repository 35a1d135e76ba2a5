// Shaping: text into positioned glyphs of one face at one size, and along one
// pen line with per-character fallback faces.
#pragma once

#include <string_view>
#include <vector>

#include "base/font_data.hpp"

namespace tessivor_text {

using tessivor_core::FontData;
using tessivor_core::GlyphRun;

// Left to right, script guessed from the text, no language, no features.
// Unparsable font bytes are an internal error ("invalid font data").
GlyphRun shape_text(const FontData& font, std::string_view text, float size);

// Splits the text by the face that has each character (the primary face,
// else the first fallback that has it; whitespace and controls stay with the
// character before them) and shapes the segments on one pen line from x = 0.
std::vector<GlyphRun> shape_with_fallback(const FontData& primary, const std::vector<FontData>& fallbacks,
                                          std::string_view text, float size);

// Sum of the run's advances, in glyph order from -0.0.
float total_advance(const GlyphRun& run);

}  // namespace tessivor_text
