// Fonts of a PDF document. A TrueType or CFF face is embedded as a Type 0
// font with Identity-H codes equal to its glyph ids (to its CIDs for a
// CID-keyed CFF), subset to the glyphs used, glyph ids kept; any other face
// (CFF2, which PDF 1.7 cannot embed, a face without outlines or whose CFF
// cannot be read) becomes Type 3 fonts of up to 256 glyphs each, drawn from
// its outlines. Every font maps its codes to the text they stand for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/font_data.hpp"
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

    // Records that glyph `id` is drawn standing for `text`.
    GlyphUse use(uint16_t id, std::string_view text);

    // Writes the font objects: subset program, descriptor, widths, maps.
    void finish();

private:
    struct Impl;
    explicit PdfFont(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tessivor_render_pdf
