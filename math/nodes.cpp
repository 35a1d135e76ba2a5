/*
 * Turns a finished math box into scene nodes: to_nodes walks the box's drawables in drawing order
 * and moves each into to_node, which picks its colour and offsets it by the box origin. The box's
 * drawables are consumed, so the box must not be drawn again afterwards.
 */
#include "math/nodes.hpp"

namespace tessivor_math {

namespace {

tessivor_core::Node to_node(Draw&& draw, float x, float y, Color color) {
    const Color c = draw.color.value_or(color);
    if (auto* g = std::get_if<Draw::Glyph>(&draw.kind)) {
        // The sum is taken in float and only then widened, so the text origin is the 32-bit sum
        // the header promises, not a double sum.
        const float gx = g->x + x, gy = g->y + y;
        return {tessivor_core::TextNode{{std::move(g->run)}, double(gx), double(gy), c}};
    }
    tessivor_core::PathNode node;
    if (auto* f = std::get_if<Draw::Fill>(&draw.kind)) {
        node.path = translate_path(f->path, x, y);
        node.fill = c;
    } else {
        auto& s = std::get<Draw::Stroke>(draw.kind);
        node.path = translate_path(s.path, x, y);
        node.stroke = tessivor_core::Stroke{std::nullopt, double(s.width), c, tessivor_core::LineCap::Round,
                                            tessivor_core::LineJoin::Round};
    }
    return {std::move(node)};
}

}  // namespace

std::vector<tessivor_core::Node> to_nodes(MathBox&& box, float x, float y, Color color) {
    std::vector<tessivor_core::Node> nodes;
    // Exactly one node comes from each drawable, so reserving the drawable count avoids any
    // regrowth.
    nodes.reserve(box.draws.size());
    for (Draw& d : box.draws) nodes.push_back(to_node(std::move(d), x, y, color));
    return nodes;
}

}  // namespace tessivor_math
