// Vertical metrics of a face (ascent, descent, line gap, underline and
// strikeout), read from head, hhea, OS/2 and post and cached per font buffer.
#pragma once

#include "core/font_data.hpp"
#include "text/sfnt.hpp"

namespace tessivor_text {

// Font units, y up.
struct RawVMetrics {
    float units_per_em = 0;
    float ascender = 0;
    float descender = 0;
    float line_gap = 0;
    float underline_position = 0;
    float underline_thickness = 0;
    float strikeout_position = 0;
    float strikeout_thickness = 0;
};

// Points, on the scene's downward y: ascent and descent are distances above
// and below the baseline; the offsets are added to a baseline y.
struct VMetrics {
    float ascent = 0;
    float descent = 0;
    float line_gap = 0;
    float underline_offset = 0;
    float underline_thickness = 0;
    float strikeout_offset = 0;
    float strikeout_thickness = 0;
};

RawVMetrics raw_vmetrics(const Face& face);
VMetrics scale_vmetrics(const RawVMetrics& raw, float size);

// The metrics of a face at a size. The raw values are read once per font
// buffer and kept for the process. Unparsable bytes are an internal error
// ("invalid font data").
VMetrics font_vmetrics(const tessivor_core::FontData& font, float size);

}  // namespace tessivor_text
