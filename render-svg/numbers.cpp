/*
 * Formats numbers for the SVG writer: fixed-point text with a decimal count clamped to 3..24,
 * trimmed of zeros past the third decimal. Coordinates take extra decimals as the group's map onto
 * the page enlarges; lengths and matrix entries take them from the value's own magnitude. Colours
 * are written as lower-case hex, and alpha as a three-decimal fraction.
 */
#include "render-svg/numbers.hpp"

#include <algorithm>
#include <cmath>

#include "base/format.hpp"

namespace tessivor_render_svg {

namespace {

constexpr int MIN_DECIMALS = 3, MAX_DECIMALS = 24;

// `decimals` decimals, then the zeros after the third dropped.
void append_trimmed(std::string& out, double value, int decimals) {
    // Searching from `start` finds only this number's point, not one already in `out`; for
    // example, 1.500000 trims to "1.500".
    const size_t start = out.size();
    out += tessivor_core::format_fixed(value, std::clamp(decimals, MIN_DECIMALS, MAX_DECIMALS));
    const size_t point = out.find('.', start);
    if (point == std::string::npos) return;  // NaN, inf
    while (out.size() > point + 1 + MIN_DECIMALS && out.back() == '0') out.pop_back();
}

// Decimals that keep `digits` significant digits of value.
int significant_decimals(double value, int digits) {
    if (!std::isfinite(value) || value == 0) return MIN_DECIMALS;
    // For example, 0.00123 with 3 digits: floor(log10) is -3, giving 5 decimals, "0.00123".
    return digits - 1 - int(std::floor(std::log10(std::abs(value))));
}

}  // namespace

void append_n3(std::string& out, double value) { out += tessivor_core::format_fixed(value, 3); }

std::string n3(double value) { return tessivor_core::format_fixed(value, 3); }

int coord_decimals(const tessivor_core::Transform& to_page) {
    const double stretch = to_page.max_stretch();
    // A stretch of 100 gives 3 + 2 = 5 decimals; the 1e-9 keeps a stretch of exactly 10 at 4.
    if (!(stretch > 1) || !std::isfinite(stretch)) return MIN_DECIMALS;
    // A rotation's stretch can come out a rounding above 1.
    return std::clamp(MIN_DECIMALS + int(std::ceil(std::log10(stretch) - 1e-9)), MIN_DECIMALS, MAX_DECIMALS);
}

void append_coord(std::string& out, double value, int decimals) { append_trimmed(out, value, decimals); }

std::string coord(double value, int decimals) {
    std::string out;
    append_trimmed(out, value, decimals);
    return out;
}

std::string length(double value, int decimals) {
    std::string out;
    // The larger of the two decimal counts wins, so a coarse space cannot round a small width to
    // 0.
    append_trimmed(out, value, std::max(decimals, significant_decimals(value, 3)));
    return out;
}

void append_matrix_entry(std::string& out, double value) { append_trimmed(out, value, significant_decimals(value, 7)); }

std::string hex_color(tessivor_core::Color color) {
    std::string out = "#";
    for (uint8_t v : {color.r, color.g, color.b}) tessivor_core::append_hex(out, v, 2, tessivor_core::HexCase::Lower);
    return out;
}

// For example, alpha 128 becomes "0.502".
std::string alpha_fraction(uint8_t alpha) { return n3(double(alpha) / 255.0); }

}  // namespace tessivor_render_svg
