// A face as the math typesetter reads it: character map, advances, the MATH
// italics, cut-in kerns, constants and vertical variants, and glyph outlines
// as paths. Font-unit values become points through s = size / units_per_em
// (the quotient first, then the product, in 32-bit floats).
#pragma once

#include <cstdint>
#include <optional>

#include "core/font_data.hpp"
#include "core/scene.hpp"
#include "text/hb.hpp"
#include "text/math_table.hpp"

namespace tessivor_math {

using tessivor_core::FontData;
using tessivor_text::KernCorner;

// Collects a glyph outline as a path: font units (y up) to box coordinates
// (y down) around the point where the glyph's origin goes.
struct Outliner final : tessivor_text::OutlineSink {
    tessivor_core::Path path;
    double x0 = 0, y0 = 0;
    double scale = 1;

    void move_to(float x, float y) override { path.push_back(tessivor_core::MoveTo{map(x, y)}); }
    void line_to(float x, float y) override { path.push_back(tessivor_core::LineTo{map(x, y)}); }
    void quad_to(float cx, float cy, float x, float y) override {
        path.push_back(tessivor_core::QuadTo{map(cx, cy), map(x, y)});
    }
    void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) override {
        path.push_back(tessivor_core::CurveTo{map(c1x, c1y), map(c2x, c2y), map(x, y)});
    }
    void close() override { path.push_back(tessivor_core::ClosePath{}); }

private:
    tessivor_core::Point map(float x, float y) const { return {x0 + scale * double(x), y0 - scale * double(y)}; }
};

// The box of every point of a glyph outline, control points included, in
// font units with y up.
struct GlyphBounds {
    float x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

class MathFont {
public:
    // Nothing when the bytes do not hold a usable face.
    static std::optional<MathFont> parse(const FontData& font);

    const FontData& font() const { return font_; }
    float units_per_em() const { return units_per_em_; }
    float scale(float size) const { return size / units_per_em_; }

    // The character map's glyph for ch, or nothing.
    std::optional<uint16_t> glyph(char32_t ch) const;
    float advance(uint16_t gid, float size) const;
    float italic(uint16_t gid, float size) const;
    float math_kern(uint16_t gid, KernCorner corner, float height, float size) const;

    bool has_constants() const { return math_.has_constants(); }
    const tessivor_text::MathTable& math_table() const { return math_; }

    // The first listed vertical variant of gid at least `height` points tall,
    // else the tallest listed; gid itself when the font lists none.
    uint16_t vertical_variant(uint16_t gid, float size, float height) const;

    // Nothing for a glyph without outline.
    std::optional<GlyphBounds> bounds(uint16_t gid) const;
    void outline(uint16_t gid, Outliner& sink) const;

private:
    MathFont(FontData font, float units_per_em, tessivor_text::MathTable math, tessivor_text::HbFont hb)
        : font_(std::move(font)), units_per_em_(units_per_em), math_(math), hb_(std::move(hb)) {}

    FontData font_;
    float units_per_em_ = 1000;
    tessivor_text::MathTable math_;  // a view of font_'s bytes
    tessivor_text::HbFont hb_;
};

// The MathConstants value record at byte `offset`, in points at `size`;
// `fallback` (points) when the face has no MathConstants; 0 when the data is
// too short for the record.
float math_constant(const MathFont& font, size_t offset, float size, float fallback);

// Byte offsets of the MathConstants fields the typesetter reads.
namespace constant {
constexpr size_t SCRIPT_PERCENT_SCALE_DOWN = 0;
constexpr size_t SCRIPT_SCRIPT_PERCENT_SCALE_DOWN = 2;
constexpr size_t DISPLAY_OPERATOR_MIN_HEIGHT = 6;
constexpr size_t AXIS_HEIGHT = 12;
constexpr size_t SUBSCRIPT_SHIFT_DOWN = 24;
constexpr size_t SUBSCRIPT_TOP_MAX = 28;
constexpr size_t SUBSCRIPT_BASELINE_DROP_MIN = 32;
constexpr size_t SUPERSCRIPT_SHIFT_UP = 36;
constexpr size_t SUPERSCRIPT_BOTTOM_MIN = 44;
constexpr size_t SUPERSCRIPT_BASELINE_DROP_MAX = 48;
constexpr size_t SUB_SUPERSCRIPT_GAP_MIN = 52;
constexpr size_t SUPERSCRIPT_BOTTOM_MAX_WITH_SUBSCRIPT = 56;
constexpr size_t SPACE_AFTER_SCRIPT = 60;
constexpr size_t UPPER_LIMIT_GAP_MIN = 64;
constexpr size_t UPPER_LIMIT_BASELINE_RISE_MIN = 68;
constexpr size_t LOWER_LIMIT_GAP_MIN = 72;
constexpr size_t LOWER_LIMIT_BASELINE_DROP_MIN = 76;
constexpr size_t FRACTION_NUMERATOR_SHIFT_UP = 120;
constexpr size_t FRACTION_DENOMINATOR_SHIFT_DOWN = 128;
constexpr size_t FRACTION_NUMERATOR_GAP_MIN = 136;
constexpr size_t FRACTION_RULE_THICKNESS = 144;
constexpr size_t FRACTION_DENOMINATOR_GAP_MIN = 148;
constexpr size_t RADICAL_VERTICAL_GAP = 188;
constexpr size_t RADICAL_RULE_THICKNESS = 196;
constexpr size_t RADICAL_EXTRA_ASCENDER = 200;
constexpr size_t RADICAL_KERN_BEFORE_DEGREE = 204;
constexpr size_t RADICAL_KERN_AFTER_DEGREE = 208;
constexpr size_t RADICAL_DEGREE_BOTTOM_RAISE_PERCENT = 212;
}  // namespace constant

}  // namespace tessivor_math
