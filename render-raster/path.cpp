#include "render-raster/path.hpp"

#include <cmath>
#include <variant>

namespace tessivor_render_raster {

using namespace tessivor_core;

bool dash_is_valid(const std::vector<float>& dash) {
    if (dash.size() < 2 || dash.size() % 2 != 0) return false;
    float sum = 0;
    for (float v : dash) {
        if (!(v >= 0)) return false;  // negative or NaN
        sum += v;
    }
    return std::isfinite(sum) && sum > 0;
}

RasterStroke to_raster_stroke(const Stroke& stroke) {
    RasterStroke s;
    s.width = float(stroke.width);
    s.cap = stroke.cap;
    s.join = stroke.join;
    if (stroke.dash && dash_is_valid(*stroke.dash)) s.dash = *stroke.dash;
    return s;
}

}  // namespace tessivor_render_raster
