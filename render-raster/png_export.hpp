// A scene as a PNG file: rendered at dpi / 72 pixels per point, with its
// physical size recorded.
#pragma once

#include <cstdint>
#include <vector>

#include "base/error.hpp"
#include "scene/scene.hpp"

namespace tessivor_render_raster {

// dpi that is not finite and positive falls back to 72.
tessivor_core::Result<std::vector<uint8_t>> scene_to_png(const tessivor_core::Scene& scene, double dpi,
                                                         bool transparent);

// Turns premultiplied pixels back into straight alpha, in place.
void unpremultiply(std::vector<uint8_t>& pixels);

// The pHYs value for a dpi: pixels per metre, rounded, saturated.
uint32_t pixels_per_metre(double dpi);

}  // namespace tessivor_render_raster
