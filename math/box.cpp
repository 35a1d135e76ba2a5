/*
 * Moves the drawables of one math box into another by an offset, and builds rectangle paths. Glyph
 * runs shift by their origin, while fill and stroke paths are rebuilt point by point.
 */
#include "math/box.hpp"

namespace tessivor_math {

namespace {

using tessivor_core::Point;

Point moved(Point p, double dx, double dy) { return Point{p.x + dx, p.y + dy}; }

}  // namespace

Path translate_path(const Path& path, float dx, float dy) {
    const double x = dx, y = dy;
    Path out;
    out.reserve(path.size());
    for (const tessivor_core::PathElement& e : path) {
        out.push_back(std::visit(
            [&](const auto& el) -> tessivor_core::PathElement {
                using T = std::decay_t<decltype(el)>;
                // Every point of an element moves, control points included; other elements, such
                // as ClosePath, are returned as they are.
                if constexpr (std::is_same_v<T, tessivor_core::MoveTo>) {
                    return tessivor_core::MoveTo{moved(el.p, x, y)};
                } else if constexpr (std::is_same_v<T, tessivor_core::LineTo>) {
                    return tessivor_core::LineTo{moved(el.p, x, y)};
                } else if constexpr (std::is_same_v<T, tessivor_core::QuadTo>) {
                    return tessivor_core::QuadTo{moved(el.control, x, y), moved(el.p, x, y)};
                } else if constexpr (std::is_same_v<T, tessivor_core::CurveTo>) {
                    return tessivor_core::CurveTo{moved(el.control1, x, y), moved(el.control2, x, y),
                                                  moved(el.p, x, y)};
                } else {
                    return el;
                }
            },
            e));
    }
    return out;
}

void place(MathBox& target, MathBox&& child, float dx, float dy) {
    // With an empty target and no offset, the child's vector is moved over whole instead of draw
    // by draw.
    if (target.draws.empty() && dx == 0 && dy == 0) {
        target.draws = std::move(child.draws);
        return;
    }
    for (Draw& d : child.draws) {
        // A glyph run moves by its origin only; paths are rebuilt only for a nonzero offset.
        if (auto* g = std::get_if<Draw::Glyph>(&d.kind)) {
            g->x = g->x + dx;
            g->y = g->y + dy;
        } else if (auto* f = std::get_if<Draw::Fill>(&d.kind)) {
            if (dx != 0 || dy != 0) f->path = translate_path(f->path, dx, dy);
        } else if (auto* s = std::get_if<Draw::Stroke>(&d.kind)) {
            if (dx != 0 || dy != 0) s->path = translate_path(s->path, dx, dy);
        }
        // Draws are appended in the child's order after any the target already holds.
        target.draws.push_back(std::move(d));
    }
}

Path rect_path(float x0, float y0, float x1, float y1) {
    using namespace tessivor_core;
    return Path{MoveTo{{x0, y0}}, LineTo{{x1, y0}}, LineTo{{x1, y1}}, LineTo{{x0, y1}}, ClosePath{}};
}

}  // namespace tessivor_math
