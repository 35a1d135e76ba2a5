/*
 * Wraps a shared font face together with its OpenType MATH data. Glyph lookup goes through the
 * face's cmap. Advances, italic corrections, kerns and size variants come from HarfBuzz and the
 * MATH tables, scaled from font units to the requested size. Bounds come from drawing the outline
 * into a sink that keeps only the box of the points it is given, control points included, so a
 * curve's box can extend past its ink. math_constant and the other callers fall back to given
 * values when a font has no constants.
 */
#include "math/math_font.hpp"

#include <hb-ot.h>

#include "base/bounds.hpp"
#include "text/sfnt.hpp"

namespace tessivor_math {

namespace {

// Records nothing but the box of the points it is given.
struct BoundsSink final : tessivor_text::OutlineSink {
    tessivor_core::Bounds<float> box;
    void add(float x, float y) { box.add(x, y); }
    // Control points are added like on-curve points, so the box covers each curve's control hull.
    void move_to(float x, float y) override { add(x, y); }
    void line_to(float x, float y) override { add(x, y); }
    void quad_to(float cx, float cy, float x, float y) override {
        add(cx, cy);
        add(x, y);
    }
    void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) override {
        add(c1x, c1y);
        add(c2x, c2y);
        add(x, y);
    }
    void close() override {}
};

}  // namespace

MathFont::MathFont(std::shared_ptr<const tessivor_text::SharedFace> shared)
    : shared_(std::move(shared)), units_per_em_(float(shared_->face->units_per_em())),
      math_(shared_->face->table<tessivor_text::MathTable>()), constants_{math_.constants()},
      kerns_(tessivor_text::MathKernInfo::of(math_.glyph_info())) {}

std::optional<MathFont> MathFont::parse(const FontData& font) {
    std::shared_ptr<const tessivor_text::SharedFace> shared = tessivor_text::shared_face(font);
    if (!shared->face) return std::nullopt;
    return MathFont(std::move(shared));
}

std::optional<uint16_t> MathFont::glyph(char32_t ch) const {
    const uint32_t gid = shared_->cmap.glyph(ch);
    // Id 0 and ids too large for 16 bits are both reported as missing.
    if (gid == 0 || gid > 0xFFFF) return std::nullopt;
    return uint16_t(gid);
}

float MathFont::advance(uint16_t gid, float size) const {
    return float(hb_font_get_glyph_h_advance(hb(), gid)) * scale(size);
}

float MathFont::italic(uint16_t gid, float size) const {
    return float(hb_ot_math_get_glyph_italics_correction(hb(), gid)) * scale(size);
}

float MathFont::math_kern(uint16_t gid, KernCorner corner, float height, float size) const {
    return tessivor_text::MathKern{kerns_.kern(gid, corner)}.at(height, scale(size));
}

uint16_t MathFont::vertical_variant(uint16_t gid, float size, float height) const {
    // Without MATH data there are no variants, so the glyph itself is returned.
    if (math_.bytes.empty()) return gid;
    const float s = scale(size);
    hb_ot_math_glyph_variant_t variants[16];
    // Variants are read in pages of 16 in the order the font lists them, and the first one whose
    // scaled advance reaches height wins. For height 30 with scaled advances 12, 24 and 36, the
    // third is chosen; if none reaches it, the last one read is used, and gid only when there are
    // none.
    unsigned start = 0, last = gid;
    bool any = false;
    for (;;) {
        unsigned count = 16;
        unsigned total = hb_ot_math_get_glyph_variants(hb(), gid, HB_DIRECTION_BTT, start, &count, variants);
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
    tessivor_text::draw_glyph(hb(), gid, sink);
    // A glyph with no outline points, such as a space, has no bounds.
    if (sink.box.empty()) return std::nullopt;
    return GlyphBounds{sink.box.x0, sink.box.y0, sink.box.x1, sink.box.y1};
}

void MathFont::outline(uint16_t gid, Outliner& sink) const { tessivor_text::draw_glyph(hb(), gid, sink); }

float math_constant(const MathFont& font, size_t offset, float size, float fallback) {
    // The fallback is returned as given and is not scaled; callers pass it already multiplied by
    // size.
    if (!font.has_constants()) return fallback;
    return float(font.constants().value(offset)) * font.scale(size);
}

}  // namespace tessivor_math
