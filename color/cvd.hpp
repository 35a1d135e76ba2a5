// Simulation of the three dichromatic colour-vision deficiencies by the
// full-severity matrices of the Machado (2009) model, applied in linear light.
#pragma once

#include <string_view>

#include "base/error.hpp"
#include "color/colorspace.hpp"

namespace tessivor_color {

enum class CvdKind : uint8_t { Protanopia = 0, Deuteranopia = 1, Tritanopia = 2 };

namespace cvd {

// "protanopia", "deuteranopia" or "tritanopia", exactly; any other text is
// refused with a message that quotes it.
tessivor_core::Result<CvdKind> parse_kind(std::string_view name);

Rgb simulate(Rgb c, CvdKind kind);

}  // namespace cvd
}  // namespace tessivor_color
