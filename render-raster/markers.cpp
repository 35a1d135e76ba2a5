#include <optional>

#include "render-raster/draw.hpp"
#include "render-raster/rasterize.hpp"

namespace tessivor_render_raster {

using namespace tessivor_core;

namespace {

// Fills and strokes the template once per marker, translated by its offset.
void draw_markers_one_by_one(Target& target, const MarkersNode& node, const FlatPath& tpl, const Transform& t,
                             const ClipMask* mask) {
    const std::optional<Paint> fill = node.fill ? std::optional<Paint>(Paint::of(*node.fill)) : std::nullopt;
    std::optional<RasterStroke> stroke;
    Paint stroke_paint;
    if (node.stroke) {
        stroke = to_raster_stroke(*node.stroke);
        stroke_paint = Paint::of(node.stroke->color);
    }
    for (size_t i = 0; i < node.offsets.size(); ++i) {
        const Point o = node.offsets[i];
        const Transform m{t.a, t.b, t.c, t.d, t.e + t.a * o.x + t.c * o.y, t.f + t.b * o.x + t.d * o.y};
        if (node.colors && i < node.colors->size())
            fill_path(target, tpl, node.fill_rule, Paint::of((*node.colors)[i]), m, mask);
        else if (fill)
            fill_path(target, tpl, node.fill_rule, *fill, m, mask);
        if (stroke) stroke_path(target, tpl, *stroke, stroke_paint, m, mask);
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
