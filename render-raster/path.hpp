// Rasteriser paths (the 32-bit paths of core/float_path.hpp) and the stroke
// settings the rasteriser uses.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/float_path.hpp"
#include "core/scene.hpp"

namespace tessivor_render_raster {

using tessivor_core::PathBuilder;
using tessivor_core::PointF;
using tessivor_core::Verb;
using RasterPath = tessivor_core::FloatPath;
inline constexpr auto& to_raster_path = tessivor_core::to_float_path;

struct RasterStroke {
    float width = 1;
    float miter_limit = 4;
    tessivor_core::LineCap cap = tessivor_core::LineCap::Butt;
    tessivor_core::LineJoin join = tessivor_core::LineJoin::Round;
    std::vector<float> dash;  // empty: solid; else a valid on/off pattern starting at offset 0
};

RasterStroke to_raster_stroke(const tessivor_core::Stroke& stroke);

// A valid dash pattern: an even count of at least 2, every entry >= 0 and a
// finite, strictly positive sum.
bool dash_is_valid(const std::vector<float>& dash);

}  // namespace tessivor_render_raster
