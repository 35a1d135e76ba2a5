// Which characters a face can draw: its Unicode character maps (platform 0,
// or platform 3 with encoding 1 or 10), tried in table order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/sfnt.hpp"

namespace tessivor_text {

// Unicode White_Space, and the C0 and C1 controls.
bool is_white_space(char32_t c);
bool is_control(char32_t c);

class Coverage {
public:
    // An unparsable face covers nothing.
    Coverage(ByteSpan file, uint32_t index);
    bool has(char32_t c) const;

private:
    std::vector<CmapSubtable> subtables_;
};

// The characters of text (as UTF-8 slices) the face cannot draw, each once,
// in order of first occurrence; whitespace and controls are never reported.
std::vector<std::string> missing_glyphs(ByteSpan file, uint32_t index, std::string_view text);

}  // namespace tessivor_text
