#include "render-svg/numbers.hpp"

#include "core/format.hpp"

namespace tessivor_render_svg {

void append_n3(std::string& out, double value) { out += tessivor_core::format_fixed(value, 3); }

std::string n3(double value) { return tessivor_core::format_fixed(value, 3); }

std::string hex_color(tessivor_core::Color color) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "#";
    for (uint8_t v : {color.r, color.g, color.b}) {
        out += digits[v >> 4];
        out += digits[v & 15];
    }
    return out;
}

std::string alpha_fraction(uint8_t alpha) { return n3(double(alpha) / 255.0); }

}  // namespace tessivor_render_svg
