/*
 * Decides how each group's matrix is written when the output reader cannot carry it whole.
 * group_space first composes the matrix with an enclosing mapped group's residual. If
 * vector_reader_carries accepts the result, it is written as is. Otherwise split_map divides it
 * into a written linear part and a residual (uniform scale plus move), which mapped_leaf then
 * applies to the coordinates, stroke widths, dashes and glyph sizes of every leaf. dot_rescale and
 * near_page give the page-side scale and region used against the same to_page.
 */
#include "scene/written_space.hpp"

#include <cmath>

#include "scene/visitor.hpp"

namespace tessivor_core {

// Composing written after residual gives back m: written(scale·p + move) = linear(m)·p +
// written(move), and written(move) = (e, f).
std::optional<SplitMap> split_map(const Transform& m) {
    if (!m.finite()) return std::nullopt;
    const double scale = m.area_scale();
    // A zero, negative, NaN or infinite scale gives nothing.
    if (!(scale > 0) || !std::isfinite(scale)) return std::nullopt;
    SplitMap out;
    out.scale = scale;
    out.written = {m.a / scale, m.b / scale, m.c / scale, m.d / scale, 0, 0};
    const std::optional<Transform> back = out.written.inverse();
    if (!back) return std::nullopt;
    // The translation taken back through written so that it can move already-scaled coordinates.
    const Point move = back->linear({m.e, m.f});
    out.residual = {scale, 0, 0, scale, move.x, move.y};
    // The move can overflow when written's inverse is large.
    if (!out.residual.finite()) return std::nullopt;
    return out;
}

bool vector_reader_carries(const Transform& to_page, const Transform& m) {
    // p is the matrix as the page sees it: to_page after m.
    const Transform p = concat(to_page, m);
    const double det = p.det();
    if (!p.finite() || det == 0 || !std::isfinite(det)) return true;  // left as it is
    // The group's own translation measured in page units; beyond VECTOR_MOVE_LIMIT the reader
    // cannot carry it.
    const Point move = to_page.linear({m.e, m.f});
    if (!(std::abs(move.x) <= VECTOR_MOVE_LIMIT && std::abs(move.y) <= VECTOR_MOVE_LIMIT)) return false;
    // For a 2×2 matrix the two singular values multiply to |det|, so least is the smallest
    // stretch. Example: diag(1e6, 1e−6) has most = 1e6 and least = 1e−6; both must lie within the
    // limits.
    const double most = p.max_stretch(), least = std::abs(det) / most;
    return most <= VECTOR_STRETCH_LIMIT && least >= 1 / VECTOR_STRETCH_LIMIT;
}

bool rasteriser_carries(const Transform& t) {
    if (!t.finite()) return true;  // left as it is
    // The translation must stay within RASTER_MOVE_LIMIT, and the rounded matrix must stay finite.
    return std::abs(t.e) <= RASTER_MOVE_LIMIT && std::abs(t.f) <= RASTER_MOVE_LIMIT && t.rounded().finite();
}

GroupSpace group_space(const WrittenSpace& outer, const Transform& m) {
    // Under a mapped group the matrix applies to coordinates the outer
    // residual has already moved.
    const Transform g = outer.mapped ? concat(outer.residual, m) : m;
    GroupSpace out;
    if (vector_reader_carries(outer.to_page, g)) {
        out.written = g;
        out.inner.to_page = concat(outer.to_page, g);
        return out;
    }
    const std::optional<SplitMap> split = split_map(g);
    // A matrix that cannot be split is written unchanged, as in the carried case.
    if (!split) {
        out.written = g;
        out.inner.to_page = concat(outer.to_page, g);
        return out;
    }
    out.written = split->written;
    // Inner to_page covers only the written part; the residual travels with the leaves. The inner
    // space is marked mapped, so nested groups compose with it.
    out.inner = {concat(outer.to_page, split->written), split->residual, split->scale, true};
    return out;
}

std::optional<double> dot_rescale(const Transform& to_page) {
    const double k = to_page.area_scale();
    // There is nothing to rescale when k is non-positive, NaN or infinite, when 1/k overflows, or
    // when k lies within [0.5, 2]. Example: k = 4 is returned; k = 1.5 gives nothing.
    if (!(k > 0) || !std::isfinite(k) || !std::isfinite(1 / k) || (k >= 0.5 && k <= 2)) return std::nullopt;
    return k;
}

std::array<HalfPlane, 4> near_page(const Transform& to_page, double width, double height, double reach,
                                   double margin) {
    // The page is grown by margin plus reach on every side: width 600, margin 16 and reach 100
    // span −116..716 in x.
    const double m = margin + reach;
    return box_under(to_page, -m, -m, width + m, height + m);
}

Path mapped_path(const Path& path, const Transform& t) {
    // The output keeps the same elements in the same order, with every point mapped.
    Path out;
    out.reserve(path.size());
    for (const PathElement& element : path) {
        std::visit(
            [&](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, MoveTo>)
                    out.push_back(MoveTo{t.apply(e.p)});
                else if constexpr (std::is_same_v<E, LineTo>)
                    out.push_back(LineTo{t.apply(e.p)});
                else if constexpr (std::is_same_v<E, QuadTo>)
                    out.push_back(QuadTo{t.apply(e.control), t.apply(e.p)});
                else if constexpr (std::is_same_v<E, CurveTo>)
                    out.push_back(CurveTo{t.apply(e.control1), t.apply(e.control2), t.apply(e.p)});
                else
                    out.push_back(ClosePath{});
            },
            element);
    }
    return out;
}

Stroke scaled_stroke(const Stroke& stroke, double scale) {
    // Cap, join and colour are kept. Only the lengths measured along the stroke scale.
    Stroke out = stroke;
    out.width = stroke.width * scale;
    if (out.dash)
        for (float& v : *out.dash) v = float(double(v) * scale);
    return out;
}

PathNode mapped_leaf(const PathNode& node, const Transform& residual, double scale) {
    PathNode out;
    out.path = mapped_path(node.path, residual);
    if (node.stroke) out.stroke = scaled_stroke(*node.stroke, scale);
    out.fill = node.fill;
    out.fill_rule = node.fill_rule;
    return out;
}

// Positions take the full residual. Sizes that are relative to a position take only the scale.
Node mapped_leaf(const Node& leaf, const Transform& residual, double scale) {
    Node out;
    visit_leaf(leaf, [&](const auto& n) {
        using N = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<N, PathNode>) {
            out.kind = mapped_leaf(n, residual, scale);
        } else if constexpr (std::is_same_v<N, TextNode>) {
            // The baseline origin moves. Glyph offsets and advances are relative to it, so they
            // only scale.
            TextNode t = n;
            const Point origin = residual.apply({n.x, n.y});
            t.x = origin.x, t.y = origin.y;
            for (GlyphRun& run : t.runs) {
                run.size = float(double(run.size) * scale);
                for (PositionedGlyph& g : run.glyphs) {
                    g.x = float(double(g.x) * scale);
                    g.y = float(double(g.y) * scale);
                    g.advance = float(double(g.advance) * scale);
                }
            }
            out.kind = std::move(t);
        } else if constexpr (std::is_same_v<N, ImageNode>) {
            ImageNode image = n;
            // A uniform positive scale keeps the corners in order.
            const Point p0 = residual.apply({n.x0, n.y0}), p1 = residual.apply({n.x1, n.y1});
            image.x0 = p0.x, image.y0 = p0.y, image.x1 = p1.x, image.y1 = p1.y;
            out.kind = std::move(image);
        } else if constexpr (std::is_same_v<N, MarkersNode>) {
            MarkersNode m = n;
            // The template is centred on the origin, so it is scaled without the move; the offsets
            // carry the full residual.
            m.template_path = mapped_path(n.template_path, {scale, 0, 0, scale, 0, 0});
            for (Point& p : m.offsets) p = residual.apply(p);
            if (n.stroke) m.stroke = scaled_stroke(*n.stroke, scale);
            out.kind = std::move(m);
        } else {
            static_assert(unhandled_kind<N>);
        }
    });
    return out;
}

}  // namespace tessivor_core
