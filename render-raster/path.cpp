#include "render-raster/path.hpp"

#include "scene/drawing_rules.hpp"

namespace tessivor_render_raster {

using namespace tessivor_core;

RasterStroke to_raster_stroke(const Stroke& stroke) {
    RasterStroke s;
    s.width = float(stroke.width);
    s.cap = stroke.cap;
    s.join = stroke.join;
    return s;
}

RasterStroke to_raster_stroke(const Stroke& stroke, const Path& path, const std::optional<DashRegion>& region) {
    RasterStroke s = to_raster_stroke(stroke);
    DashPattern dash = region ? dash_pattern(stroke, path, *region) : dash_pattern(stroke, path);
    s.dash = std::move(dash.entries);
    s.dash_phase = dash.phase;
    return s;
}

}  // namespace tessivor_render_raster
