#include "render-svg/numbers.hpp"

#include "base/format.hpp"

namespace tessivor_render_svg {

void append_n3(std::string& out, double value) { out += tessivor_core::format_fixed(value, 3); }

std::string n3(double value) { return tessivor_core::format_fixed(value, 3); }

std::string hex_color(tessivor_core::Color color) {
    std::string out = "#";
    for (uint8_t v : {color.r, color.g, color.b}) tessivor_core::append_hex(out, v, 2, tessivor_core::HexCase::Lower);
    return out;
}

std::string alpha_fraction(uint8_t alpha) { return n3(double(alpha) / 255.0); }

}  // namespace tessivor_render_svg
