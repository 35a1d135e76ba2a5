/*
 * Opens a face from font bytes through HarfBuzz and turns glyph outlines and ink boxes from font
 * units into points at a requested size. draw routes the outline through ScaledPen, which
 * multiplies each coordinate by size / upem before GlyphPen flips y and adds its origin. The face
 * is made immutable when it is built, and after that draw and box only read it.
 */
#include "render-raster/glyphs.hpp"

#include "base/error.hpp"

namespace tessivor_render_raster {

namespace {

// Hands an outline in font units to the pen in points.
struct ScaledPen final : tessivor_text::OutlineSink {
    GlyphPen& pen;
    float k;  // points per font unit

    ScaledPen(GlyphPen& p, float points_per_unit) : pen(p), k(points_per_unit) {}
    void move_to(float x, float y) override { pen.move_to(x * k, y * k); }
    void line_to(float x, float y) override { pen.line_to(x * k, y * k); }
    void quad_to(float cx, float cy, float x, float y) override { pen.quad_to(cx * k, cy * k, x * k, y * k); }
    void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) override {
        pen.curve_to(c1x * k, c1y * k, c2x * k, c2y * k, x * k, y * k);
    }
    void close() override { pen.close(); }
};

}  // namespace

GlyphOutlines::GlyphOutlines(const tessivor_core::FontData& font) {
    if (!font.data || font.data->empty()) tessivor_core::internal_error("invalid font data: no font bytes");
    font_ = tessivor_text::open_font(font);
    hb_face_t* face = hb_font_get_face(font_.get());
    const unsigned glyphs = hb_face_get_glyph_count(face);
    upem_ = float(hb_face_get_upem(face));
    // A face with no glyphs or a non-positive units-per-em is rejected here, so upem_ is positive
    // for every later division.
    if (glyphs == 0 || upem_ <= 0)
        tessivor_core::internal_error("invalid font data: face " + std::to_string(font.index) + " has no glyphs");
    hb_font_make_immutable(font_.get());  // read by several bands at once
}

void GlyphOutlines::draw(uint16_t glyph, float size, GlyphPen& pen) const {
    ScaledPen scaled(pen, size / upem_);
    tessivor_text::draw_glyph(font_.get(), glyph, scaled);
}

bool GlyphOutlines::box(uint16_t glyph, float size, GlyphBox& out) const {
    hb_glyph_extents_t e;
    if (!hb_font_get_glyph_extents(font_.get(), glyph, &e)) return false;
    const float k = size / upem_;
    // HarfBuzz heights are negative for ink above the baseline, so y_bearing + height is the
    // bottom and y_bearing is the top; for example, bearing 700 and height -710 at k 0.012 give y0
    // -0.12 and y1 8.4.
    out = {float(e.x_bearing) * k, float(e.y_bearing + e.height) * k, float(e.x_bearing + e.width) * k,
           float(e.y_bearing) * k};
    return true;
}

}  // namespace tessivor_render_raster
