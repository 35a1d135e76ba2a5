#include <cmath>
#include <optional>

#include "render-raster/draw.hpp"
#include "render-raster/rasterize.hpp"

namespace tessivor_render_raster {

using namespace tessivor_core;

namespace {

// Fills and strokes the template once per marker, translated by its offset.
// The template is prepared once (flattened, dashed) and drawn whole at each
// marker that can reach the target's rows.
void draw_markers_one_by_one(Target& target, const MarkersNode& node, const FlatPath& tpl, const Transform& t,
                             const ClipMask* mask) {
    const PreparedPath fill_shape = prepare_fill(tpl, t);
    const std::optional<Paint> fill = node.fill ? std::optional<Paint>(Paint::of(*node.fill)) : std::nullopt;
    std::optional<RasterStroke> stroke;
    std::optional<PreparedPath> stroke_shape;
    Paint stroke_paint;
    if (node.stroke) {
        stroke = to_raster_stroke(*node.stroke);
        stroke_shape = prepare_stroke(tpl, *stroke, t);
        stroke_paint = Paint::of(node.stroke->color);
    }
    // Rows the template spans around a marker's position, widened by the
    // stroke (miters included) and a margin: markers wholly outside the band
    // are skipped before any geometry is built.
    double lo = INFINITY, hi = -INFINITY;
    for (double x : {tpl.x0, tpl.x1})
        for (double y : {tpl.y0, tpl.y1}) lo = std::fmin(lo, t.b * x + t.d * y), hi = std::fmax(hi, t.b * x + t.d * y);
    const double reach = (stroke ? stroke_reach(*stroke) * std::hypot(t.b, t.d) : 0) + 8;
    const double band_lo = double(target.y0) - reach - hi, band_hi = double(target.y0 + target.rows) + reach - lo;
    for (size_t i = 0; i < node.offsets.size(); ++i) {
        const Point o = node.offsets[i];
        const Transform m{t.a, t.b, t.c, t.d, t.e + t.a * o.x + t.c * o.y, t.f + t.b * o.x + t.d * o.y};
        if (m.f < band_lo || m.f > band_hi) continue;
        if (node.colors && i < node.colors->size())
            fill_whole(target, fill_shape, node.fill_rule, Paint::of((*node.colors)[i]), m, mask);
        else if (fill)
            fill_whole(target, fill_shape, node.fill_rule, *fill, m, mask);
        if (stroke) stroke_whole(target, *stroke_shape, *stroke, stroke_paint, m, mask);
    }
}

}  // namespace

void render_markers(Target& target, const MarkersNode& node, const Transform& t, const ClipMask* mask,
                    const RenderCache* cache) {
    auto path = to_raster_path(node.template_path);
    if (!path) return;
    // The template is flattened once: every marker shares the linear part of t.
    const FlatPath tpl = flatten(*path, t);
    draw_markers_one_by_one(target, node, tpl, t, mask);
}

}  // namespace tessivor_render_raster
