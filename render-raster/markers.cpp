#include <cmath>
#include <optional>

#include "render-raster/draw.hpp"
#include "render-raster/rasterize.hpp"
#include "render-raster/stamps.hpp"
#include "scene/drawing_rules.hpp"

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
    if (node.stroke && stroke_draws(*node.stroke)) {
        stroke = to_raster_stroke(*node.stroke, node.template_path);
        stroke_shape = prepare_stroke(tpl, *stroke, t);
        stroke_paint = Paint::of(node.stroke->color);
    }
    // Rows the template spans around a marker's position, widened by the
    // stroke (miters included) and a margin: markers wholly outside the band
    // are skipped before any geometry is built.
    double lo = INFINITY, hi = -INFINITY;
    for (double x : {tpl.x0, tpl.x1})
        for (double y : {tpl.y0, tpl.y1}) lo = std::fmin(lo, t.b * x + t.d * y), hi = std::fmax(hi, t.b * x + t.d * y);
    const double reach = (stroke ? stroke_row_reach(*stroke, t) : 0) + NODE_PAD;
    const double band_lo = double(target.y0) - reach - hi, band_hi = double(target.y0 + target.rows) + reach - lo;
    const bool on_stroke = colors_on_stroke(node);
    for (size_t i = 0, n = markers_drawn(node); i < n; ++i) {
        const Point o = node.offsets[i];
        const Transform m = t.translated(o.x, o.y);
        if (m.f < band_lo || m.f > band_hi) continue;
        const std::optional<Paint> own = node.colors ? std::optional(Paint::of((*node.colors)[i])) : std::nullopt;
        if (own && !on_stroke)
            fill_whole(target, fill_shape, node.fill_rule, *own, m, mask);
        else if (fill)
            fill_whole(target, fill_shape, node.fill_rule, *fill, m, mask);
        if (stroke) stroke_whole(target, *stroke_shape, *stroke, own && on_stroke ? *own : stroke_paint, m, mask);
    }
}

}  // namespace

void render_markers(Target& target, const MarkersNode& node, const Transform& t, const ClipMask* mask,
                    const RenderCache* cache) {
    auto path = to_float_path(node.template_path);
    if (!path) return;
    // The template is flattened once: every marker shares the linear part of t.
    const FlatPath tpl = flatten(*path, t);
    // Large sets are stamped: from the cache's tiles when it has them (the
    // cache decides once for every band), else from tiles made now.
    if (node.offsets.size() >= STAMP_MIN_MARKERS) {
        const NodeStamps* stamps = nullptr;
        std::optional<NodeStamps> own;
        if (cache) {
            auto it = cache->stamps.find(&node);
            if (it != cache->stamps.end()) stamps = &it->second;
        } else if ((own = node_stamps(node, tpl, t))) {
            stamps = &*own;
        }
        if (stamps) {
            const Transform& at = stamps->placements.t;
            if (at == t) {
                draw_stamps(target, node, stamps->tiles, stamps->placements, mask);
            } else {
                draw_stamps(target, node, stamps->tiles, place_stamps(node, stamps->tiles, t), mask);
            }
            return;
        }
    }
    draw_markers_one_by_one(target, node, tpl, t, mask);
}

}  // namespace tessivor_render_raster
