// Colour specifications of \textcolor and \colorbox.
#pragma once

#include <optional>
#include <string_view>

#include "math/box.hpp"

namespace tessivor_math {

// "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa" (the number sign optional,
// white space around it ignored); no named colours.
std::optional<Color> parse_hex_color(std::u32string_view spec);

}  // namespace tessivor_math
