// The fonts of an SVG document: one @font-face rule per distinct font file,
// named TessivorFont0, TessivorFont1, ... in the order the text meets them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scene/scene.hpp"

namespace tessivor_render_svg {

struct FontEntry {
    const void* identity;  // the address of the font's byte buffer
    std::string family;
};
using FontList = std::vector<FontEntry>;

// Walks the nodes depth first and registers the font of every glyph run not
// yet in `fonts`, appending its @font-face rule to `css`.
void collect_fonts(const std::vector<tessivor_core::Node>& nodes, FontList& fonts, std::string& css);

// The family a run's font was registered under ("sans-serif" if it was not).
std::string_view family_of(const FontList& fonts, const tessivor_core::FontData& font);

// The bytes that make a browser read the face: the file itself, except for a
// face at index > 0 of a collection, which a browser would read as face 0;
// that face is rebuilt as a standalone font from its own tables.
tessivor_core::SharedBytes embeddable_face(const tessivor_core::FontData& font);

}  // namespace tessivor_render_svg
