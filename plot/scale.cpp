#include "plot/scale.hpp"

#include <charconv>
#include <cstdlib>
#include <string>

namespace tessivor_core {

namespace {

// A decimal number filling the whole text: an optional sign, then digits with
// an optional point and exponent, or the words for infinity and NaN. No
// leading space, no hexadecimal, no second sign.
std::optional<double> parse_decimal(std::string_view text) {
    std::string_view rest = text;
    bool negative = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty() || rest[0] == '+' || rest[0] == '-') return std::nullopt;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (end != rest.data() + rest.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // The syntax is valid; strtod rounds it to infinity, zero or a subnormal.
        value = std::strtod(std::string(rest).c_str(), nullptr);
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace

ScaleFn ScaleFn::parse(std::string_view name) {
    if (name == "log") return {Kind::Log};
    if (name == "logit") return {Kind::Logit};
    if (name == "symlog") return {Kind::SymLog, 1.0};
    if (name.size() >= 7 && name.starts_with("symlog") && name[6] == ':') {
        const std::optional<double> c = parse_decimal(name.substr(7));
        return {Kind::SymLog, c && is_finite(*c) && *c > 0.0 ? *c : 1.0};
    }
    return {Kind::Linear};
}

ColorMapper::ColorMapper(std::span<const uint8_t> lut, double vmin, double vmax, std::string_view norm)
    : lut(lut), norm(norm), scale(ScaleFn::parse(norm)) {
    lo = scale.transform(vmin);
    const double hi = scale.transform(vmax);
    span = hi > lo ? hi - lo : 1.0;
}

}  // namespace tessivor_core
