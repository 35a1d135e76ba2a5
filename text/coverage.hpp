// Which glyph a face gives a character: its Unicode character maps (platform
// 0, or platform 3 with encoding 1 or 10), tried in table order. Fallback
// shaping, missing-glyph reports and the math typesetter all ask this one map.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/font_data.hpp"
#include "text/sfnt.hpp"

namespace tessivor_text {

// Unicode White_Space, and the C0 and C1 controls.
bool is_white_space(char32_t c);
bool is_control(char32_t c);

class CharMap {
public:
    CharMap() = default;  // maps nothing, as for a face that cannot be parsed
    explicit CharMap(const Face& face);
    // The glyph of the first map that gives c a glyph other than 0; 0 for none.
    uint32_t glyph(char32_t c) const;
    bool has(char32_t c) const { return glyph(c) != 0; }

private:
    std::vector<CmapSubtable> subtables_;
};

// The characters of text (as UTF-8 slices) the face cannot draw, each once,
// in order of first occurrence; whitespace and controls are never reported.
// A face that cannot be parsed draws none.
std::vector<std::string> missing_glyphs(const tessivor_core::FontData& font, std::string_view text);

}  // namespace tessivor_text
