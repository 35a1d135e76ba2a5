#include "math/math_font.hpp"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>

namespace tessivor_math {

// TEMPORARY until text/hb.hpp lands: HarfBuzz handles of one face.
struct MathFont::Handles {
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
    ~Handles() {
        if (font) hb_font_destroy(font);
        if (face) hb_face_destroy(face);
    }
};

namespace {

struct BoundsSink {
    GlyphBounds box{};
    bool any = false;
    void add(float x, float y) {
        if (!any) {
            box = {x, y, x, y};
            any = true;
            return;
        }
        box.x_min = std::min(box.x_min, x);
        box.y_min = std::min(box.y_min, y);
        box.x_max = std::max(box.x_max, x);
        box.y_max = std::max(box.y_max, y);
    }
    void move_to(float x, float y) { add(x, y); }
    void line_to(float x, float y) { add(x, y); }
    void quad_to(float cx, float cy, float x, float y) {
        add(cx, cy);
        add(x, y);
    }
    void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
        add(c1x, c1y);
        add(c2x, c2y);
        add(x, y);
    }
    void close() {}
};

template <class Sink>
hb_draw_funcs_t* funcs_for() {
    static hb_draw_funcs_t* funcs = [] {
        hb_draw_funcs_t* f = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(
            f, [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
                static_cast<Sink*>(d)->move_to(x, y);
            }, nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(
            f, [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
                static_cast<Sink*>(d)->line_to(x, y);
            }, nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(
            f, [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
                static_cast<Sink*>(d)->quad_to(cx, cy, x, y);
            }, nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(
            f, [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
                  float y, void*) { static_cast<Sink*>(d)->cubic_to(c1x, c1y, c2x, c2y, x, y); },
            nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(
            f, [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, void*) { static_cast<Sink*>(d)->close(); }, nullptr,
            nullptr);
        hb_draw_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

template <class Sink>
void draw(hb_font_t* font, uint16_t gid, Sink& sink) {
#if HB_VERSION_ATLEAST(7, 0, 0)
    hb_font_draw_glyph(font, gid, funcs_for<Sink>(), &sink);
#else
    hb_font_get_glyph_shape(font, gid, funcs_for<Sink>(), &sink);
#endif
}

}  // namespace

MathFont::MathFont(FontData font, float units_per_em, tessivor_text::MathTable math, std::unique_ptr<Handles> hb)
    : font_(std::move(font)), units_per_em_(units_per_em), math_(math), hb_(std::move(hb)) {}
MathFont::MathFont(MathFont&&) noexcept = default;
MathFont& MathFont::operator=(MathFont&&) noexcept = default;
MathFont::~MathFont() = default;

std::optional<MathFont> MathFont::parse(const FontData& font) {
    if (!font.data) return std::nullopt;
    std::optional<tessivor_text::Face> face = tessivor_text::parse_face(*font.data, font.index);
    if (!face) return std::nullopt;
    const std::vector<uint8_t>& bytes = *font.data;
    auto hb = std::make_unique<Handles>();
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb->face = hb_face_create(blob, font.index);
    hb_blob_destroy(blob);
    hb->font = hb_font_create(hb->face);
    tessivor_text::MathTable math(face->table(tessivor_text::tag("MATH")));
    return MathFont(font, float(face->units_per_em()), math, std::move(hb));
}

std::optional<uint16_t> MathFont::glyph(char32_t ch) const {
    hb_codepoint_t gid = 0;
    if (!hb_font_get_nominal_glyph(hb_->font, ch, &gid) || gid > 0xFFFF) return std::nullopt;
    return uint16_t(gid);
}

float MathFont::advance(uint16_t gid, float size) const {
    return float(hb_font_get_glyph_h_advance(hb_->font, gid)) * scale(size);
}

float MathFont::italic(uint16_t gid, float size) const {
    return float(hb_ot_math_get_glyph_italics_correction(hb_->font, gid)) * scale(size);
}

float MathFont::math_kern(uint16_t gid, KernCorner corner, float height, float size) const {
    return tessivor_text::kern_at(math_.kern(gid, corner), height, scale(size));
}

uint16_t MathFont::vertical_variant(uint16_t gid, float size, float height) const {
    if (!math_.present()) return gid;
    const float s = scale(size);
    hb_ot_math_glyph_variant_t variants[16];
    unsigned start = 0, last = gid;
    bool any = false;
    for (;;) {
        unsigned count = 16;
        unsigned total = hb_ot_math_get_glyph_variants(hb_->font, gid, HB_DIRECTION_BTT, start, &count, variants);
        for (unsigned i = 0; i < count; ++i) {
            if (float(variants[i].advance) * s >= height) return uint16_t(variants[i].glyph);
            last = variants[i].glyph;
            any = true;
        }
        start += count;
        if (count == 0 || start >= total) break;
    }
    return any ? uint16_t(last) : gid;
}

std::optional<GlyphBounds> MathFont::bounds(uint16_t gid) const {
    BoundsSink sink;
    draw(hb_->font, gid, sink);
    if (!sink.any) return std::nullopt;
    return sink.box;
}

void MathFont::outline(uint16_t gid, Outliner& sink) const { draw(hb_->font, gid, sink); }

float math_constant(const MathFont& font, size_t offset, float size, float fallback) {
    if (!font.has_constants()) return fallback;
    return float(font.math_table().constant_value(offset)) * font.scale(size);
}

}  // namespace tessivor_math
