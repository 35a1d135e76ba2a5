/*
 * Builds a 256-entry colormap from colour stops. The stops are sorted and converted once into the
 * chosen space, interpolated linearly per component at t = i / 255, and each sample is converted
 * back to bytes. parse_space selects the space, and unknown names fall back to Oklab.
 */
#include "color/interp.hpp"

#include <algorithm>
#include <bit>

#include "base/error.hpp"

namespace tessivor_color::interp {

namespace {

// Key whose unsigned order is the IEEE 754 total order of doubles:
// -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
uint64_t total_order_key(double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    constexpr uint64_t SIGN = 1ull << 63;
    // Negative values have every bit flipped, which reverses their order and places them below all
    // positives; positive values gain the sign bit. For example, -0 maps to 0x7FFF...F and +0 to
    // 0x8000...0, so -0 sorts first.
    return bits & SIGN ? ~bits : bits | SIGN;
}

Triple to_space(Rgb c, InterpSpace space) {
    switch (space) {
        case InterpSpace::Oklab: return colorspace::srgb_to_oklab(c);
        case InterpSpace::Lab: return colorspace::srgb_to_lab(c);
        case InterpSpace::Linear: return colorspace::srgb_to_linear(c);
        // Plain encoded values, which to_byte in from_space maps back exactly.
        case InterpSpace::Srgb: return {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0};
    }
    return {};
}

Rgb from_space(const Triple& v, InterpSpace space) {
    switch (space) {
        case InterpSpace::Oklab: return colorspace::oklab_to_srgb(v);
        case InterpSpace::Lab: return colorspace::lab_to_srgb(v);
        case InterpSpace::Linear: return colorspace::encode_linear(v);
        case InterpSpace::Srgb: return {colorspace::to_byte(v[0]), colorspace::to_byte(v[1]), colorspace::to_byte(v[2])};
    }
    return {};
}

}  // namespace

InterpSpace parse_space(std::string_view name) {
    if (name == "lab") return InterpSpace::Lab;
    if (name == "linear") return InterpSpace::Linear;
    if (name == "srgb") return InterpSpace::Srgb;
    return InterpSpace::Oklab;
}

ColorTable table_from_stops(std::vector<Stop> stops, InterpSpace space) {
    if (stops.empty()) tessivor_core::internal_error("table_from_stops needs at least one stop");
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) {
        return total_order_key(a.position) < total_order_key(b.position);
    });
    std::vector<double> pos;
    std::vector<Triple> col;
    for (const Stop& s : stops) {
        pos.push_back(s.position);
        col.push_back(to_space(s.color, space));
    }
    const size_t n = stops.size();
    ColorTable table{};
    for (size_t i = 0; i < 256; ++i) {
        const double t = double(i) / 255.0;
        Triple c = col[n - 1];
        // A t at or before the first position takes the first colour; a t at or after the last
        // position keeps the last colour that c starts with.
        if (t <= pos[0]) {
            c = col[0];
        } else if (!(t >= pos[n - 1])) {
            // The first stop at or after t; a NaN position compares false and
            // is passed over. Without one, the last colour stays.
            for (size_t j = 1; j < n; ++j) {
                if (!(t <= pos[j])) continue;
                const double p_lo = pos[j - 1], p_hi = pos[j];
                // Example: with stops at 0.2 and 0.6, i = 102 gives t = 0.4 and w = 0.2 / 0.4 =
                // 0.5, the midpoint. When p_hi is not above p_lo, w is 0, which keeps the lower
                // stop's colour.
                const double w = p_hi > p_lo ? (t - p_lo) / (p_hi - p_lo) : 0.0;
                for (size_t k = 0; k < 3; ++k) c[k] = (col[j][k] - col[j - 1][k]) * w + col[j - 1][k];
                break;
            }
        }
        table[i] = from_space(c, space);
    }
    return table;
}

}  // namespace tessivor_color::interp
