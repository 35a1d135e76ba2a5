// Glyph boxes: one character of one face as a box, and the choice of the
// face (and of the alphabet's character) that draws a character atom.
#include "math/alphabets.hpp"
#include "math/engine.hpp"

namespace tessivor_math {

// The run holds one glyph at the origin with the given advance, and carries ch as its UTF-8 text.
tessivor_core::GlyphRun single_glyph_run(const FontData& font, uint16_t gid, char32_t ch, float advance, float size) {
    tessivor_core::GlyphRun run;
    run.glyphs.push_back(tessivor_core::PositionedGlyph{0, 0, advance, 0, gid});
    run.text = to_utf8(std::u32string_view(&ch, 1));
    run.font = font;
    run.size = size;
    return run;
}

namespace {

// The box of glyph gid of a face: its advance, and the ascent and depth of
// its outline's bounds.
MathBox glyph_box(const MathFont& face, uint16_t gid, char32_t ch, float size, float* x_max) {
    // A glyph with no outline, such as a space, gets zero ascent and depth and leaves *x_max as
    // the caller set it. Extents below zero are clamped, so a glyph lying wholly below the
    // baseline has ascent 0.
    MathBox box;
    const float advance = face.advance(gid, size);
    if (std::optional<GlyphBounds> b = face.bounds(gid)) {
        const float s = face.scale(size);
        box.ascent = fmax_nan<float>(b->y_max * s, 0);
        box.depth = fmax_nan<float>(-b->y_min * s, 0);
        *x_max = b->x_max * s;
    }
    box.draws.emplace_back(Draw::Glyph{single_glyph_run(face.font(), gid, ch, advance, size), 0, 0});
    box.width = advance;
    return box;
}

}  // namespace

const MathFont* Engine::body_face(bool bold, bool italic) const {
    // Slots 0 to 3 are regular, italic, bold and bold italic. The outer optional records that a
    // parse was tried, so a missing or unparsable face is tried once and then yields nullptr.
    std::optional<std::optional<MathFont>>& slot = body_[size_t(bold) * 2 + size_t(italic)];
    if (!slot) {
        const FontData* font = fonts_.body[size_t(bold) * 2 + size_t(italic)];
        slot.emplace(font ? MathFont::parse(*font) : std::nullopt);
    }
    return *slot ? &**slot : nullptr;
}

const MathFont* Engine::symbol_face() const {
    if (!symbols_) symbols_.emplace(fonts_.symbols ? MathFont::parse(*fonts_.symbols) : std::nullopt);
    return *symbols_ ? &**symbols_ : nullptr;
}

const MathFont& Engine::face_for(char32_t ch) const {
    std::optional<uint16_t> primary = math_.glyph(ch);
    // Glyph id 0 counts as missing. The alternate is chosen only when the primary lacks ch and the
    // alternate has it; otherwise the primary is returned even without the glyph.
    if ((!primary || *primary == 0) && alternate_) {
        std::optional<uint16_t> alt = alternate_->glyph(ch);
        if (alt && *alt != 0) return *alternate_;
    }
    return math_;
}

std::optional<MathBox> Engine::plain_glyph_box(const MathFont* face, char32_t ch, bool italic, float size) const {
    if (!face) return std::nullopt;
    std::optional<uint16_t> gid = face->glyph(ch);
    // Returning nullopt instead of glyph 0 lets callers fall through to the next face.
    if (!gid || *gid == 0) return std::nullopt;
    float x_max = 0;
    MathBox box = glyph_box(*face, *gid, ch, size, &x_max);
    // The correction is how far the outline's right edge passes the advance, never negative: x_max
    // 5.2 against width 4.8 gives 0.4.
    if (italic) box.italic_correction = fmax_nan<float>(x_max - box.width, 0);
    return box;
}

MathBox Engine::math_glyph_box(char32_t ch, float size) const {
    const MathFont& face = face_for(ch);
    // This path never fails: a character missing from the face draws glyph 0.
    const uint16_t gid = face.glyph(ch).value_or(0);
    float x_max = 0;
    MathBox box = glyph_box(face, gid, ch, size, &x_max);
    box.italic_correction = face.italic(gid, size);
    // Edge glyphs are recorded only for glyphs from the primary face, not from the alternate.
    if (&face == &math_) box.first_glyph = box.last_glyph = EdgeGlyph{gid, size};
    return box;
}

MathBox Engine::styled_glyph_box(char32_t ch, Alphabet alphabet, float size) const {
    // With the stix flag set, every character goes to the math face through its alphabet mapping.
    if (fonts_.stix) return math_glyph_box(styled_char(ch, alphabet), size);
    if (needs_math_face(alphabet)) {
        const char32_t m = styled_char(ch, alphabet);
        if (m != ch) return math_glyph_box(m, size);
        if (is_math_letter(ch)) return math_glyph_box(ch, size);
        if (std::optional<MathBox> box = plain_glyph_box(symbol_face(), ch, false, size)) return std::move(*box);
        return math_glyph_box(ch, size);
    }

    // The body family's weight and slant: the alphabet's own, else the label's.
    const bool math_italic = is_math_italic(alphabet);
    const bool bold = alphabet == Alphabet::Bold || alphabet == Alphabet::BoldItalic ? true : fonts_.bold;
    bool italic = math_italic || alphabet == Alphabet::BoldItalic ? true
                  : alphabet == Alphabet::Bold                    ? false
                                                                  : fonts_.italic;
    if (is_math_letter(ch)) {
        // Under math italic, only ASCII letters and lowercase Greek from U+03B1 to U+03C9 are
        // slanted; other letters, such as capital Greek, stay upright.
        if (math_italic) italic = ch < 0x80 || (ch >= 0x03B1 && ch <= 0x03C9);
    } else if (is_upright_symbol(ch)) {
        italic = false;
    } else {
        const char32_t m = styled_char(ch, alphabet);
        if (m != ch) return math_glyph_box(m, size);
        if (std::optional<MathBox> box = plain_glyph_box(symbol_face(), ch, false, size)) return std::move(*box);
        return math_glyph_box(ch, size);
    }
    // The fallback order is the body face, then the symbol face, then the math face with the
    // alphabet's mapped character.
    if (std::optional<MathBox> box = plain_glyph_box(body_face(bold, italic), ch, italic, size)) return std::move(*box);
    if (std::optional<MathBox> box = plain_glyph_box(symbol_face(), ch, false, size)) return std::move(*box);
    return math_glyph_box(styled_char(ch, alphabet), size);
}

}  // namespace tessivor_math
