// Rasteriser paths (the 32-bit paths of scene/float_path.hpp) and the stroke
// settings the rasteriser uses.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "scene/drawing_rules.hpp"
#include "scene/float_path.hpp"
#include "scene/scene.hpp"

namespace tessivor_render_raster {

struct RasterStroke {
    float width = 1;
    float miter_limit = tessivor_core::MITER_LIMIT;
    tessivor_core::LineCap cap = tessivor_core::LineCap::Butt;
    tessivor_core::LineJoin join = tessivor_core::LineJoin::Round;
    std::vector<float> dash;  // empty: solid; else a valid on/off pattern
    float dash_phase = 0;     // where in the pattern the path begins
};

// The pen alone (solid), for drawing geometry already prepared.
RasterStroke to_raster_stroke(const tessivor_core::Stroke& stroke);
// The pen with a dash pattern the drawing rules gave it.
RasterStroke to_raster_stroke(const tessivor_core::Stroke& stroke, tessivor_core::DashPattern dash);
// The pen with the dash pattern it takes along `path`, drawn whole.
RasterStroke to_raster_stroke(const tessivor_core::Stroke& stroke, const tessivor_core::Path& path);

}  // namespace tessivor_render_raster
