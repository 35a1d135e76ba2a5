// A face as the math typesetter reads it: character map, advances, the MATH
// italics, cut-in kerns, constants and vertical variants, and glyph outlines
// as paths. Font-unit values become points through s = size / units_per_em
// (the quotient first, then the product, in 32-bit floats).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "base/font_data.hpp"
#include "scene/scene.hpp"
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

    const FontData& font() const { return shared_->font; }
    float units_per_em() const { return units_per_em_; }
    float scale(float size) const { return size / units_per_em_; }

    // The character map's glyph for ch, or nothing.
    std::optional<uint16_t> glyph(char32_t ch) const;
    float advance(uint16_t gid, float size) const;
    float italic(uint16_t gid, float size) const;
    float math_kern(uint16_t gid, KernCorner corner, float height, float size) const;

    // The MathConstants data; has_constants() is false when the face has
    // no MATH table or the table no MathConstants.
    bool has_constants() const { return !constants_.bytes.empty(); }
    const tessivor_text::MathConstants& constants() const { return constants_; }

    // The first listed vertical variant of gid at least `height` points tall,
    // else the tallest listed; gid itself when the font lists none.
    uint16_t vertical_variant(uint16_t gid, float size, float height) const;

    // Nothing for a glyph without outline.
    std::optional<GlyphBounds> bounds(uint16_t gid) const;
    void outline(uint16_t gid, Outliner& sink) const;

private:
    explicit MathFont(std::shared_ptr<const tessivor_text::SharedFace> shared);
    hb_font_t* hb() const { return shared_->hb.get(); }

    // The face as read once for the process, shared with every other user
    // of the same bytes.
    std::shared_ptr<const tessivor_text::SharedFace> shared_;
    float units_per_em_ = 1000;
    // Views of the shared face's bytes.
    tessivor_text::MathTable math_;
    tessivor_text::MathConstants constants_;
    tessivor_text::MathKernInfo kerns_;
};

// The MathConstants value record at byte `offset`, in points at `size`;
// `fallback` (points) when the face has no MathConstants; 0 when the data is
// too short for the record.
float math_constant(const MathFont& font, size_t offset, float size, float fallback);

using tessivor_text::MathConstants;

}  // namespace tessivor_math
