// Small float helpers of the colour code.
#pragma once

#include <cmath>

namespace tessivor_color {

// Clamp that lets a NaN through unchanged.
inline double clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Degrees reduced into [0, 360); a value that rounds up to 360 becomes 0.
inline double reduce_degrees(double h) {
    const double r = h - 360.0 * std::floor(h / 360.0);
    return r >= 360.0 ? 0.0 : r;
}

}  // namespace tessivor_color
