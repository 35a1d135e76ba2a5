// Glyph outlines from font bytes, unhinted, at the face's default instance.
#pragma once

#include <cstdint>

#include "base/font_data.hpp"
#include "render-raster/path.hpp"
#include "text/hb.hpp"

namespace tessivor_render_raster {

// Receives outline points in points, y up, and appends them to its builder at
// (origin x + x, origin y - y).
struct GlyphPen {
    tessivor_core::PathBuilder builder;
    float origin_x = 0, origin_y = 0;

    void move_to(float x, float y) { builder.move_to(origin_x + x, origin_y - y); }
    void line_to(float x, float y) { builder.line_to(origin_x + x, origin_y - y); }
    void quad_to(float x1, float y1, float x, float y) {
        builder.quad_to(origin_x + x1, origin_y - y1, origin_x + x, origin_y - y);
    }
    void curve_to(float x1, float y1, float x2, float y2, float x, float y) {
        builder.cubic_to(origin_x + x1, origin_y - y1, origin_x + x2, origin_y - y2, origin_x + x, origin_y - y);
    }
    void close() { builder.close(); }
};

// Box of a glyph in points, y up, relative to its origin.
struct GlyphBox {
    float x0, y0, x1, y1;
};

// One face opened for reading outlines (TrueType, CFF, CFF2 and composites).
class GlyphOutlines {
public:
    // Font bytes that hold no usable face are a broken invariant (they were
    // shaped before): the internal error "invalid font data".
    explicit GlyphOutlines(const tessivor_core::FontData& font);

    // Draws the glyph at `size` points per em into the pen; a glyph without an
    // outline draws nothing.
    void draw(uint16_t glyph, float size, GlyphPen& pen) const;
    // The glyph's ink box, when the face knows it.
    bool box(uint16_t glyph, float size, GlyphBox& out) const;

private:
    tessivor_text::HbFont font_;  // unscaled: coordinates in font units, default instance
    float upem_ = 1000;
};

}  // namespace tessivor_render_raster
