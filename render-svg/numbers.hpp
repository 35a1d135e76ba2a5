// How the SVG writer prints numbers and colours.
#pragma once

#include <string>

#include "scene/scene.hpp"

namespace tessivor_render_svg {

// Fixed point with exactly three decimals, rounded from the exact binary
// value (ties to even); "-0.000" keeps its sign; "NaN", "inf", "-inf".
std::string n3(double value);
void append_n3(std::string& out, double value);

// "#rrggbb" in lower-case hex; alpha is never part of it.
std::string hex_color(tessivor_core::Color color);

// a/255 in three decimals, for the *-opacity attributes.
std::string alpha_fraction(uint8_t alpha);

}  // namespace tessivor_render_svg
