// Colormap tables built from colour stops, interpolated in a chosen space.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "color/colorspace.hpp"

namespace tessivor_color {

enum class InterpSpace : uint8_t { Oklab, Lab, Linear, Srgb };

struct Stop {
    double position;  // any value; only 0..1 is sampled
    Rgb color;
};

using ColorTable = std::array<Rgb, 256>;

namespace interp {

// "oklab", "lab", "linear" or "srgb", exactly; anything else is Oklab.
InterpSpace parse_space(std::string_view name);

// 256 entries for t = i / 255. Stops are ordered by position (IEEE total
// order, equal positions keep their order, which makes a hard edge); an
// empty list is a broken invariant of the caller.
ColorTable table_from_stops(std::vector<Stop> stops, InterpSpace space);

}  // namespace interp
}  // namespace tessivor_color
