// Colour-mapped images: a grid of data values mapped through a norm onto a
// 256-entry RGBA table, in one pass, as an image node.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "scene/scene.hpp"

namespace tessivor_core {

// Appends the image of width x height values (row-major; data row 0 at the top
// when origin_upper, columns mirrored when flip_x) filling (x, y, w, h).
// Throws an internal error (appending nothing) when `values` or `lut` is too
// short for the walk.
void add_colormapped_image(SceneBuilder& builder, std::span<const double> values, uint32_t width, uint32_t height,
                           double vmin, double vmax, std::vector<uint8_t> lut, bool origin_upper, double x, double y,
                           double w, double h, std::string_view norm, bool flip_x);

}  // namespace tessivor_core
