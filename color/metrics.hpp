// Perceptual measures of colormap tables, on CAM16-UCS distances.
#pragma once

#include <span>

#include "color/cvd.hpp"

namespace tessivor_color {

// How well the most similar pair of (up to 16 sampled) table colours stays
// apart under a deficiency: 1 = unaffected, near 0 = indistinguishable.
// NaN for fewer than two entries, 1 when sampled colours already coincide.
double cvd_safety_ratio(std::span<const Rgb> table, CvdKind kind);

// Coefficient of variation of the perceptual step sizes between neighbouring
// entries: 0 = even steps. 0 for fewer than three entries or no change.
double perceptual_uniformity(std::span<const Rgb> table);

}  // namespace tessivor_color
