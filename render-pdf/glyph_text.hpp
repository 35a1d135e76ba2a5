// What the glyphs of a drawn run stand for in extracted text, and which of
// them are shown as text at all. The fonts learn every use through it before
// anything is drawn, and the surface draws through it, so both see the same
// text for every glyph.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render-pdf/surface.hpp"

namespace tessivor_render_pdf {

struct GlyphText {
    // The characters of the run's text the glyph stands for, as valid UTF-8
    // with control characters (drawn as the missing-glyph box), U+FFFE and
    // U+FFFF read as U+FFFD.
    std::string text;
    // Drawn as a filled outline outside the text: a glyph that stands for no
    // text and takes no room (a mark split off a character). A glyph standing
    // for no text that takes room stays in the text, so that the words
    // around it hold together, and reads with its neighbour through
    // ActualText.
    bool outline = false;
};

// Glyphs in a row that begin at the same character form one cluster; its
// characters are dealt out in order, one to each glyph and the rest to the
// last, so that the glyphs read as the cluster's text in every extractor.
// Default-ignorable characters that the shaper hid read with a neighbour.
std::vector<GlyphText> glyph_texts(std::span<const PdfGlyph> glyphs, std::string_view text);

// One glyph run of a text as the writer draws it.
struct RunGlyphs {
    std::vector<PdfGlyph> glyphs;
    std::string_view text;
    const void* face;  // the identity of the face that draws it
};

// The glyph texts of each run of one text (glyph_texts), where glyphs without
// advance that a face other than their neighbour's draws (a joiner or mark
// that the face before it lacks, drawn by a fallback face) read with that
// neighbour, as a hidden character does: the glyph before them, or after a
// space or at the start of the text the glyph after them. Their text then
// stands in the map entry of a glyph whatever face draws it, and they are
// drawn as outlines (nothing where they have no ink): shown as text on their
// own, behind the glyph before them, some readers drop them.
std::vector<std::vector<GlyphText>> run_texts(std::span<const RunGlyphs> runs);

// Texts longer than this (bytes) go into ActualText spans rather than the
// font's character map.
inline constexpr size_t MAX_MAPPED_TEXT = 64;

// Unicode's Default_Ignorable_Code_Point: characters that show nothing
// (soft hyphen, zero-width space and joiners, word joiner, variation
// selectors, ...).
bool default_ignorable(char32_t c);
// A text made of such characters only (the empty text too).
bool ignorable_text(std::string_view utf8);

}  // namespace tessivor_render_pdf
