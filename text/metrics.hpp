// Vertical metrics of a face (ascent, descent, line gap, underline and
// strikeout), read from head, hhea, OS/2 and post once per font, with its
// shared face (hb.hpp).
#pragma once

#include "base/font_data.hpp"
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

struct SharedFace;

// What a font descriptor states of a face, in font units, y up. These rules
// differ from RawVMetrics' (which serve layout), and are kept as documents
// already written hold them:
// - ascent and descent: the OS/2 typographic values when its fsSelection
//   asks for them (at any table version), else hhea's (version 1), as
//   magnitudes, the descent negative; else 0.8 and -0.2 em, rounded down;
// - cap height: the OS/2 value from version 2 on, when the table gives an x
//   or a cap height; else HarfBuzz's estimate from the outlines;
// - italic angle: the slant of the face's style, in degrees (a variation
//   axis' default, STAT, else post), 0 when unknown;
// - bbox: the head table's box of all glyphs.
// An OS/2 table shorter than its version needs is read as absent, as is one
// whose weight, width and character range are all 0. The face must be usable.
struct DescriptorMetrics {
    float ascent = 0, descent = 0, cap_height = 0, italic_angle = 0;
    float bbox[4] = {0, 0, 0, 0};  // x_min, y_min, x_max, y_max
};
DescriptorMetrics descriptor_metrics(const SharedFace& face);

// The metrics of a face at a size, from the raw values its shared face
// holds. Unparsable bytes are an internal error ("invalid font data").
VMetrics font_vmetrics(const tessivor_core::FontData& font, float size);

}  // namespace tessivor_text
