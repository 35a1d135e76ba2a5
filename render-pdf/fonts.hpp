// Fonts of a PDF document. A TrueType or CFF face is embedded as a Type 0
// font, subset to the glyphs used and renumbered, with Identity-H codes equal
// to the subset's glyph ids (to its CIDs for a CID-keyed CFF); any other face
// (CFF2, which PDF 1.7 cannot embed, a face without outlines, whose CFF cannot
// be read or that cannot be subset) becomes Type 3 fonts of up to 256 glyphs
// each, drawn from its outlines. The .notdef glyph (the box a character
// without a glyph shows) is always shown from such Type 3 fonts, so that no
// text operator shows .notdef while readers still get its characters.
//
// Every use of a glyph maps to exactly the text it stands for: a glyph's
// most frequent text is its entry in the font's character map, and each
// further text it stands for somewhere (a space glyph that also shows a soft
// hyphen, one glyph for two characters) gets its own entry in another font
// resource over the same program, so that extractors without ActualText
// support read every use right. Texts that only default-ignorable characters
// make never take a glyph's first entry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/font_data.hpp"
#include "render-pdf/file.hpp"
#include "render-pdf/resources.hpp"

namespace tessivor_render_pdf {

// How one glyph is shown.
struct GlyphUse {
    const std::string* font;  // resource name
    uint16_t code;
    bool two_bytes;
    float advance;  // the font's own advance, in em
    // The glyph stands for other text than the font's map gives its code.
    bool actual_text;
    std::string_view text;
};

class PdfFont {
public:
    // Nothing when the face cannot be read.
    static std::unique_ptr<PdfFont> open(const tessivor_core::FontData& font, Resources& resources);
    ~PdfFont();

    // Before drawing: glyph `id` will be shown standing for `text`.
    void note(uint16_t id, std::string_view text);
    // Once every use is noted: fixes the subset, the codes and the maps.
    void settle();
    // How glyph `id`, noted before, is shown standing for `text`.
    GlyphUse use(uint16_t id, std::string_view text);

    // The glyph's outline as path operators in font units, y up.
    const std::string& outline(uint16_t id);
    unsigned units_per_em() const;

    // Writes the font objects: subset program, descriptor, widths, maps.
    void finish();

private:
    struct Impl;
    explicit PdfFont(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tessivor_render_pdf
