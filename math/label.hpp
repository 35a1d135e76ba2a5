// Math labels: plain text with $...$ math, laid out as one box.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "math/box.hpp"
#include "math/math_fonts.hpp"
#include "math/math_font.hpp"

namespace tessivor_math {

struct Segment {
    bool is_math = false;
    std::string text;
};

// Cuts the label at unescaped dollar signs; \$ is a dollar sign.
std::vector<Segment> split_segments(std::string_view text);

// One plain-text segment, shaped with fallback on one pen line.
MathBox shaped_text_layout(const FontData& face, const std::vector<FontData>& fallbacks, std::string_view text,
                          float size);

// The box of a whole label, relative to its left end on its baseline.
MathBox build_layout(const MathFonts& fonts, std::string_view text, float size);

// The command names of the label's math that the typesetter does not know,
// one per occurrence, in order.
std::vector<std::string> unknown_commands(const MathFonts& fonts, std::string_view text, float size);

}  // namespace tessivor_math
