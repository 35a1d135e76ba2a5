#include "render-raster/glyphs.hpp"

#include <hb.h>

#include "core/error.hpp"

namespace tessivor_render_raster {

namespace {

struct DrawContext {
    GlyphPen* pen;
    float k;  // points per font unit
};

DrawContext& ctx(void* data) { return *static_cast<DrawContext*>(data); }

void move_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
    ctx(d).pen->move_to(x * ctx(d).k, y * ctx(d).k);
}
void line_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
    ctx(d).pen->line_to(x * ctx(d).k, y * ctx(d).k);
}
void quad_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
    const float k = ctx(d).k;
    ctx(d).pen->quad_to(cx * k, cy * k, x * k, y * k);
}
void cubic_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
              float y, void*) {
    const float k = ctx(d).k;
    ctx(d).pen->curve_to(c1x * k, c1y * k, c2x * k, c2y * k, x * k, y * k);
}
void close_path(hb_draw_funcs_t*, void* d, hb_draw_state_t*, void*) { ctx(d).pen->close(); }

// Made once, immutable, shared by every thread.
hb_draw_funcs_t* draw_funcs() {
    static hb_draw_funcs_t* funcs = [] {
        hb_draw_funcs_t* f = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(f, move_to, nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(f, line_to, nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(f, quad_to, nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(f, cubic_to, nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(f, close_path, nullptr, nullptr);
        hb_draw_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

}  // namespace

GlyphOutlines::GlyphOutlines(const tessivor_core::FontData& font) : bytes_(font.data) {
    const auto& bytes = bytes_;
    if (!bytes || bytes->empty()) tessivor_core::internal_error("invalid font data: no font bytes");
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes->data()), unsigned(bytes->size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, font.index);
    hb_blob_destroy(blob);
    const unsigned glyphs = hb_face_get_glyph_count(face);
    upem_ = float(hb_face_get_upem(face));
    if (glyphs == 0 || upem_ <= 0) {
        hb_face_destroy(face);
        tessivor_core::internal_error("invalid font data: face " + std::to_string(font.index) + " has no glyphs");
    }
    font_ = hb_font_create(face);  // unscaled: coordinates in font units, default instance
    hb_font_make_immutable(font_);  // read by several bands at once
    hb_face_destroy(face);
}

GlyphOutlines::~GlyphOutlines() { hb_font_destroy(font_); }

void GlyphOutlines::draw(uint16_t glyph, float size, GlyphPen& pen) const {
    DrawContext c{&pen, size / upem_};
#if HB_VERSION_ATLEAST(7, 0, 0)
    hb_font_draw_glyph(font_, glyph, draw_funcs(), &c);
#else
    hb_font_get_glyph_shape(font_, glyph, draw_funcs(), &c);
#endif
}

bool GlyphOutlines::box(uint16_t glyph, float size, GlyphBox& out) const {
    hb_glyph_extents_t e;
    if (!hb_font_get_glyph_extents(font_, glyph, &e)) return false;
    const float k = size / upem_;
    out = {float(e.x_bearing) * k, float(e.y_bearing + e.height) * k, float(e.x_bearing + e.width) * k,
           float(e.y_bearing) * k};
    return true;
}

}  // namespace tessivor_render_raster
