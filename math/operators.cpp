// Large operators, grown in display style and centred on the math axis, and
// words set upright (operator names, \operatorname, unknown commands).
#include "math/engine.hpp"

namespace tessivor_math {

// Places variant v of glyph g so that the vertical middle of its outline box sits on the axis; z
// is the downward shift of the baseline this needs. Example: bounds from -2 to 8 points and axis
// 2.5 give z = 3 - 2.5 = 0.5, so the ascent is 7.5 and the depth 2.5.
MathBox Engine::axis_glyph(const MathFont& face, uint16_t g, uint16_t v, char32_t ch, float size, float axis) const {
    const float s = face.scale(size);
    float y_min = 0, y_max = 0;
    // A variant without an outline keeps both extents at 0, which makes z = -axis and the ascent
    // and depth 0.
    if (std::optional<GlyphBounds> b = face.bounds(v)) {
        y_min = b->y_min * s;
        y_max = b->y_max * s;
    }
    const float advance = face.advance(v, size);
    const float z = (y_min + y_max) / 2 - axis;

    MathBox box;
    // The nominal glyph is shaped as a text run for its character. Any other variant is drawn as
    // its own filled outline, with the origin at x 0 and baseline z.
    if (v == g) {
        box.draws.emplace_back(Draw::Glyph{single_glyph_run(face.font(), v, ch, advance, size), 0, z});
    } else {
        Outliner outline;
        outline.y0 = z;
        outline.scale = s;
        face.outline(v, outline);
        box.draws.emplace_back(Draw::Fill{std::move(outline.path)});
    }
    box.width = advance;
    box.ascent = fmax_nan<float>(y_max - z, 0);
    box.depth = fmax_nan<float>(z - y_min, 0);
    return box;
}

MathBox Engine::op_glyph(char32_t ch, bool display, float size) const {
    const MathFont& face = face_for(ch);
    const uint16_t g = face.glyph(ch).value_or(0);
    uint16_t v = g;
    if (display) {
        // The wanted display height is 1.4 times the size unless the primary face gives a positive
        // DisplayOperatorMinHeight. That value is scaled by the primary face's units even when ch
        // comes from another face.
        float wanted = 1.4f * size;
        if (math_.has_constants()) {
            const float h = float(math_.constants().u16(MathConstants::DISPLAY_OPERATOR_MIN_HEIGHT)) *
                            math_.scale(size);
            if (h > 0) wanted = h;
        }
        v = face.vertical_variant(g, size, wanted);
    }
    // The axis height is always read from the primary face, falling back to a quarter of the size.
    MathBox box = axis_glyph(face, g, v, ch, size, math_constant(math_, MathConstants::AXIS_HEIGHT, size, 0.25f * size));
    box.italic_correction = face.italic(v, size);
    // Only a glyph of the primary face drawn as itself kerns with scripts.
    if (v == g && &face == &math_) box.first_glyph = box.last_glyph = EdgeGlyph{g, size};
    return box;
}

MathBox Engine::upright_run(std::u32string_view text, float size) const {
    MathBox h;
    for (size_t i = 0; i < text.size(); ++i) {
        MathBox box = styled_glyph_box(text[i], Alphabet::Upright, size);
        const float width = box.width;
        h.ascent = fmax_nan<float>(h.ascent, box.ascent);
        h.depth = fmax_nan<float>(h.depth, box.depth);
        // The italic correction and last edge glyph are overwritten for each character, so the
        // last character supplies them. Ascent and depth are the maxima, and each box is placed at
        // the running width. Empty text gives an empty box.
        h.italic_correction = box.italic_correction;
        if (i == 0) h.first_glyph = box.first_glyph;
        h.last_glyph = box.last_glyph;
        place(h, std::move(box), h.width, 0);
        h.width = h.width + width;
    }
    return h;
}

}  // namespace tessivor_math
