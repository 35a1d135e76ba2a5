// The faces handed to the math typesetter. Everything is borrowed: the faces
// belong to process-wide statics or to the caller for the duration of a call.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "base/font_data.hpp"
#include "text/builtin_fonts.hpp"
#include "text/font_state.hpp"

namespace tessivor_math {

struct MathFonts {
    std::array<const tessivor_core::FontData*, 4> body{};   // [bold * 2 + italic]
    const std::vector<tessivor_core::FontData>* fallbacks = nullptr;
    const tessivor_core::FontData* symbols = nullptr;    // the symbol subset of DejaVu Sans
    const tessivor_core::FontData* alt_math = nullptr;   // STIX Two Math under the "sans" set, else null
    const tessivor_core::FontData* math = nullptr;       // the primary math face
    bool bold = false;
    bool italic = false;
    bool stix = false;
};

// The faces for one call under the current math font set; body in the order
// of tessivor_text::body_faces().
inline MathFonts math_fonts(const tessivor_core::FontData& math, const std::array<tessivor_core::FontData, 4>& body,
                            std::string_view selector) {
    const bool stix = tessivor_text::math_fontset_stix();
    MathFonts fonts;
    fonts.body = {&body[0], &body[2], &body[1], &body[3]};
    fonts.symbols = &tessivor_text::math_symbol_font();
    fonts.fallbacks = &tessivor_text::fallback_faces();
    fonts.math = &math;
    fonts.alt_math = stix ? nullptr : &tessivor_text::stix_math_font();
    fonts.bold = tessivor_text::selector_bold(selector);
    fonts.italic = tessivor_text::selector_italic(selector);
    fonts.stix = stix;
    return fonts;
}

}  // namespace tessivor_math
