// The faces handed to the math typesetter. Everything is borrowed: the faces
// belong to process-wide statics or to the caller for the duration of a call.
#pragma once

#include <array>
#include <vector>

#include "core/font_data.hpp"

namespace tessivor_text {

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

}  // namespace tessivor_text
