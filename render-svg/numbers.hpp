// How the SVG writer prints numbers and colours.
#pragma once

#include <string>

#include "base/transform.hpp"
#include "scene/scene.hpp"

namespace tessivor_render_svg {

// Fixed point with exactly three decimals, rounded from the exact binary
// value (ties to even); "-0.000" keeps its sign; "NaN", "inf", "-inf".
std::string n3(double value);
void append_n3(std::string& out, double value);

// Three decimals place page coordinates to a thousandth of a point; under a
// group that enlarges, coordinates take one more decimal per power of ten
// (COORD_DECIMALS for coordinates that `to_page` maps onto the page).
// Extra decimals are written only where they hold digits other than zero,
// so a number that three decimals state exactly is written as three.
int coord_decimals(const tessivor_core::Transform& to_page);
void append_coord(std::string& out, double value, int decimals);
std::string coord(double value, int decimals);

// A length (stroke width, dash entry) with at least three significant digits
// and at least `decimals` decimals: three decimals would write a small width
// or dash as 0, which draws nothing or solid.
std::string length(double value, int decimals);
// A matrix entry of the linear part, with seven significant digits (content
// far from the origin moves by the entry's error times its distance).
void append_matrix_entry(std::string& out, double value);

// "#rrggbb" in lower-case hex; alpha is never part of it.
std::string hex_color(tessivor_core::Color color);

// a/255 in three decimals, for the *-opacity attributes.
std::string alpha_fraction(uint8_t alpha);

}  // namespace tessivor_render_svg
