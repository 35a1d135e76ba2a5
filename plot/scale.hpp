// Axis scales named by text (linear, log, symlog, logit) and the value-to-colour
// mapper over a 256-entry RGBA table. Shared by the scene's data builders and
// map_colors, so a value gets the same colour and position through either.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "base/error.hpp"
#include "scene/scene.hpp"

namespace tessivor_core {

// A value is finite when its magnitude is at most the largest finite double
// (neither infinite nor NaN), tested on the bit pattern.
inline bool is_finite(double v) {
    return (std::bit_cast<uint64_t>(v) & 0x7fff'ffff'ffff'ffffull) <= 0x7fef'ffff'ffff'ffffull;
}

// One axis scale. Values outside a scale's domain transform to NaN.
struct ScaleFn {
    enum class Kind : uint8_t { Linear, Log, SymLog, Logit };
    Kind kind = Kind::Linear;
    double linthresh = 1.0;  // SymLog only; always finite and > 0

    // "log", "logit", "symlog" and "symlog:<x>" (exact, case-sensitive);
    // anything else is linear. A bad symlog threshold falls back to 1.
    static ScaleFn parse(std::string_view name);

    double transform(double v) const {
        switch (kind) {
            case Kind::Linear: return v;
            case Kind::Log: return v > 0.0 ? std::log10(v) : std::numeric_limits<double>::quiet_NaN();
            case Kind::SymLog: {
                // 10/9 is the linear-segment factor for base 10 and a linear
                // scale of 1; the two branches meet at |v| = linthresh.
                constexpr double LINEAR_FACTOR = 1.1111111111111112;
                constexpr double LN_10 = 2.302585092994046;
                if (std::fabs(v) <= linthresh) return v * LINEAR_FACTOR;
                const double sc = v < 0.0 ? -linthresh : linthresh;
                return sc * (std::log(std::fabs(v) / linthresh) / LN_10 + LINEAR_FACTOR);
            }
            case Kind::Logit:
                return v > 0.0 && v < 1.0 ? std::log10(v / (1.0 - v)) : std::numeric_limits<double>::quiet_NaN();
        }
        return v;
    }
};

// A data point through two scales and the affine data-to-device coefficients;
// nothing when either coordinate is not finite.
inline std::optional<Point> device_point(const ScaleFn& sx, const ScaleFn& sy, double ax, double bx, double ay,
                                         double by, double x, double y) {
    const double dx = ax * sx.transform(x) + bx;
    const double dy = ay * sy.transform(y) + by;
    if (!is_finite(dx) || !is_finite(dy)) return std::nullopt;
    return Point{dx, dy};
}

// Maps a data point to a device point; nullopt when the point is not drawable.
using PointMap = std::function<std::optional<Point>(double x, double y)>;

// device_point over the scales named by text.
inline PointMap scale_map(std::string_view x_scale, std::string_view y_scale, double ax, double bx, double ay,
                          double by) {
    return [sx = ScaleFn::parse(x_scale), sy = ScaleFn::parse(y_scale), ax, bx, ay, by](double x, double y) {
        return device_point(sx, sy, ax, bx, ay, by, x, y);
    };
}

// Maps values through a scale onto the entries of an RGBA lookup table
// (entry i at bytes 4i..4i+3). The table is borrowed, and its length is only
// checked per lookup.
struct ColorMapper {
    struct Mapped {
        float value;    // normalised position in [0, 1] (NaN when lo is NaN)
        uint8_t index;  // the table entry
        Color color;
    };

    std::span<const uint8_t> lut;
    std::string_view norm;
    double lo = 0.0;
    double span = 1.0;  // > 0, possibly infinite
    ScaleFn scale;      // parsed from norm

    ColorMapper(std::span<const uint8_t> lut, double vmin, double vmax, std::string_view norm);

    // Where a value falls: its normalised value and table entry. No entry
    // (index -1, value NaN) when the scaled value is not finite.
    struct Position {
        float value;
        int index;
    };

    // The normalised value and the table entry round(value * 255) in 32-bit
    // arithmetic, halves away from zero; the table is not read.
    Position position(double v) const {
        const double u = scale.transform(v);
        if (!is_finite(u)) return {std::numeric_limits<float>::quiet_NaN(), -1};
        double f = (u - lo) / span;
        if (f < 0.0)
            f = 0.0;
        else if (f > 1.0)
            f = 1.0;
        const float g = float(f);
        // g is NaN or in 0..1, where adding a half in double is exact and
        // truncating is flooring.
        const double half_up = double(g * 255.0f) + 0.5;
        return {g, half_up >= 1.0 ? int(std::min(half_up, 255.0)) : 0};
    }

    // Nothing when the scaled value is not finite; otherwise the normalised
    // value and its table entry.
    std::optional<Mapped> map(double v) const {
        const Position p = position(v);
        if (p.index < 0) return std::nullopt;
        const size_t at = 4 * size_t(p.index);
        if (at + 3 >= lut.size()) [[unlikely]]
            check_index(at < lut.size() ? lut.size() : at, lut.size());
        return Mapped{p.value, uint8_t(p.index), Color{lut[at], lut[at + 1], lut[at + 2], lut[at + 3]}};
    }
};

}  // namespace tessivor_core
