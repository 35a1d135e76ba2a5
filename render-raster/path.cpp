/*
 * Builds the rasteriser's stroke settings from a scene stroke in three layers: the pen alone, the
 * pen plus a given dash pattern, or the pen plus the pattern computed along a path.
 */
#include "render-raster/path.hpp"

#include "scene/drawing_rules.hpp"

namespace tessivor_render_raster {

using namespace tessivor_core;

RasterStroke to_raster_stroke(const Stroke& stroke) {
    // miter_limit, dash and dash_phase keep their RasterStroke defaults here.
    RasterStroke s;
    s.width = float(stroke.width);
    s.cap = stroke.cap;
    s.join = stroke.join;
    return s;
}

RasterStroke to_raster_stroke(const Stroke& stroke, DashPattern dash) {
    RasterStroke s = to_raster_stroke(stroke);
    s.dash = std::move(dash.entries);
    s.dash_phase = dash.phase;
    return s;
}

RasterStroke to_raster_stroke(const Stroke& stroke, const Path& path) {
    return to_raster_stroke(stroke, dash_pattern(stroke, path));
}

}  // namespace tessivor_render_raster
