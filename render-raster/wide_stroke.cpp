#include "render-raster/wide_stroke.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "base/bounds.hpp"

namespace tessivor_render_raster {

using tessivor_core::Point;

namespace {

// How far a chord may stray from its arc where the arc passes the box, in
// device pixels.
constexpr double ARC_TOLERANCE = 0.05;

Point add(Point p, Point q) { return {p.x + q.x, p.y + q.y}; }
Point sub(Point p, Point q) { return {p.x - q.x, p.y - q.y}; }
Point mul(Point p, double k) { return {p.x * k, p.y * k}; }
double cross(Point p, Point q) { return p.x * q.y - p.y * q.x; }
double dot(Point p, Point q) { return p.x * q.x + p.y * q.y; }
double length(Point p) { return std::hypot(p.x, p.y); }

double signed_area(const std::vector<Point>& poly) {
    double s = 0;
    for (size_t i = 0, n = poly.size(); i < n; ++i) s += cross(poly[i], poly[(i + 1) % n]);
    return s / 2;
}

class Builder {
public:
    using Shape = std::function<void(const std::vector<Point>&)>;

    Builder(const Transform& t, const ClipBox& box, double half_width, const Shape& shape)
        : t_(t), box_(box), half_(half_width), stretch_(t.frobenius()), shape_(shape) {
        // The box as a parallelogram in the path's space, counter-clockwise
        // (the caller checked that t has an inverse).
        const Transform inv = t.inverse().value_or(Transform{});
        auto back = [&](double x, double y) {
            const Point p = inv.apply({x, y});
            return Point{p.x, p.y};
        };
        corners_ = {back(box.x0, box.y0), back(box.x1, box.y0), back(box.x1, box.y1), back(box.x0, box.y1)};
        if (signed_area({corners_.begin(), corners_.end()}) < 0) std::reverse(corners_.begin(), corners_.end());
    }

    bool done() const { return covers_box_; }

    // A convex polygon in the path's space.
    void convex(std::vector<Point> poly) {
        if (done() || poly.size() < 3) return;
        if (signed_area(poly) < 0) std::reverse(poly.begin(), poly.end());
        if (!(signed_area(poly) > 0)) return;  // degenerate
        if (std::all_of(corners_.begin(), corners_.end(), [&](Point c) { return inside(poly, c); })) {
            covers_box_ = true;
            return;
        }
        if (separated(poly)) return;
        for (Point& p : poly) p = map(p);
        shape_(poly);
    }

    // The sector of the disk of the pen's radius about c from the rim point
    // `from` counter-clockwise through `sweep` (at most pi) to the rim point
    // `to`, in the path's space: with the centre a pie (a round join's outer
    // side), without it a half disk (a round cap). The rim points given are
    // its corners as they are, so the sector meets the quadrilaterals
    // beside it edge to edge.
    void sector(Point c, Point from, Point to, double sweep, bool centre) {
        if (done()) return;
        const double r = half_;
        const Point u = sub(from, c), w = sub(to, c);
        if (std::all_of(corners_.begin(), corners_.end(), [&](Point p) {
                const Point q = sub(p, c);
                return length(q) <= r && cross(u, q) >= 0 && cross(q, w) >= 0;
            })) {
            covers_box_ = true;
            return;
        }
        if (distance_to_box(c) > r) return;
        poly_.clear();
        if (centre) poly_.push_back(map(c));
        const size_t first = poly_.size();
        // arcs of 45 degrees at most to begin with
        const int pieces = std::max(1, int(std::ceil(sweep / (std::numbers::pi / 4))));
        const double a0 = std::atan2(u.y, u.x), step = sweep / pieces;
        for (int k = 0; k < pieces; ++k) arc(c, r, a0 + step * k, a0 + step * (k + 1), poly_, 0);
        poly_[first] = map(from);
        poly_.push_back(map(to));
        shape_(poly_);
    }

private:
    Point map(Point p) const {
        const Point q = t_.apply({p.x, p.y});
        return {q.x, q.y};
    }

    // Appends the points of the arc from a0 up to (not including) a1: the
    // chord where the sliver between chord and arc stays off the box or is
    // thinner than the tolerance, else both halves.
    void arc(Point c, double r, double a0, double a1, std::vector<Point>& poly, int depth) const {
        const Point p0 = add(c, {r * std::cos(a0), r * std::sin(a0)});
        const double half = (a1 - a0) / 2, mid = a0 + half;
        const double sagitta = r * (1 - std::cos(half)) * stretch_;
        bool fine = sagitta <= ARC_TOLERANCE || depth >= 64;
        if (!fine) {
            // The sliver lies within the triangle of the chord and the two
            // tangents; off the box, the chord is as good as the arc.
            const Point p1 = add(c, {r * std::cos(a1), r * std::sin(a1)});
            const Point apex = add(c, mul(Point{std::cos(mid), std::sin(mid)}, r / std::cos(half)));
            tessivor_core::Bounds<double> b;
            for (Point p : {map(p0), map(p1), map(apex)}) b.add(p.x, p.y);
            fine = b.x1 < box_.x0 - 1 || b.x0 > box_.x1 + 1 || b.y1 < box_.y0 - 1 || b.y0 > box_.y1 + 1;
        }
        if (fine) {
            poly.push_back(map(p0));
            return;
        }
        arc(c, r, a0, mid, poly, depth + 1);
        arc(c, r, mid, a1, poly, depth + 1);
    }

    // p within the counter-clockwise convex polygon (edges included).
    static bool inside(const std::vector<Point>& poly, Point p) {
        for (size_t i = 0, n = poly.size(); i < n; ++i)
            if (cross(sub(poly[(i + 1) % n], poly[i]), sub(p, poly[i])) < 0) return false;
        return true;
    }

    // True when an edge of the polygon or of the box separates the two.
    bool separated(const std::vector<Point>& poly) const {
        auto splits = [](const auto& a, const auto& b) {
            for (size_t i = 0, n = a.size(); i < n; ++i) {
                const Point e = sub(a[(i + 1) % n], a[i]);
                if (std::all_of(b.begin(), b.end(), [&](Point p) { return cross(e, sub(p, a[i])) < 0; }))
                    return true;
            }
            return false;
        };
        return splits(poly, corners_) || splits(corners_, poly);
    }

    double distance_to_box(Point c) const {
        const std::vector<Point> box(corners_.begin(), corners_.end());
        if (inside(box, c)) return 0;
        double best = INFINITY;
        for (size_t i = 0; i < 4; ++i) {
            const Point a = corners_[i], e = sub(corners_[(i + 1) % 4], a);
            const double k = std::clamp(dot(sub(c, a), e) / dot(e, e), 0.0, 1.0);
            best = std::min(best, length(sub(c, add(a, mul(e, k)))));
        }
        return best;
    }

    Transform t_;
    ClipBox box_;
    double half_;
    double stretch_;  // at least the longest a unit vector becomes under t
    std::array<Point, 4> corners_{};
    const Shape& shape_;
    bool covers_box_ = false;
    std::vector<Point> poly_;  // the sector being made
};

// One subpath's shapes.
void add_subpath(Builder& b, const std::vector<Point>& pts, bool closed, const RasterStroke& stroke,
                 double half) {
    const size_t n = pts.size();
    if (n < 2) return;
    const size_t segs = closed ? n : n - 1;
    auto normal = [&](size_t i) {  // of segment i, to its left
        const Point d = sub(pts[(i + 1) % n], pts[i]);
        return mul(Point{-d.y, d.x}, half / length(d));
    };
    for (size_t i = 0; i < segs && !b.done(); ++i) {
        const Point p = pts[i], q = pts[(i + 1) % n], nv = normal(i);
        b.convex({add(p, nv), add(q, nv), sub(q, nv), sub(p, nv)});
    }
    // Joins, at the inner vertices (every vertex of a closed subpath).
    for (size_t k = closed ? 0 : 1; k < (closed ? n : n - 1) && !b.done(); ++k) {
        const size_t in = (k + n - 1) % n, out = k;
        const Point v = pts[k];
        const Point n1 = normal(in), n2 = normal(out);
        const Point d1 = sub(v, pts[in]), d2 = sub(pts[(k + 1) % n], v);
        const double turn = cross(d1, d2);
        if (turn == 0) {
            // straight on needs no join; turning back, a round join is the
            // half disk ahead of the segment that comes in
            if (stroke.join == tessivor_core::LineJoin::Round && dot(d1, d2) < 0)
                b.sector(v, sub(v, n1), add(v, n1), std::numbers::pi, false);
            continue;
        }
        const double side = turn > 0 ? -1 : 1;  // the outer side
        const Point a = add(v, mul(n1, side)), c = add(v, mul(n2, side));
        if (stroke.join == tessivor_core::LineJoin::Round) {
            const double sweep = std::atan2(cross(sub(a, v), sub(c, v)), dot(sub(a, v), sub(c, v)));
            if (sweep > 0)
                b.sector(v, a, c, sweep, true);
            else
                b.sector(v, c, a, -sweep, true);
            continue;
        }
        if (stroke.join == tessivor_core::LineJoin::Miter) {
            const Point bisector = add(n1, n2);
            const double cos_half = length(bisector) / (2 * half);
            if (cos_half > 0) {
                const double reach = half / cos_half;  // vertex to miter point
                if (reach <= double(stroke.miter_limit) * half) {
                    const Point m = add(v, mul(bisector, side * reach / length(bisector)));
                    b.convex({v, a, m, c});
                    continue;
                }
            }
        }
        b.convex({v, a, c});  // bevel, and a miter beyond its limit
    }
    if (closed) return;
    for (int end = 0; end < 2 && !b.done(); ++end) {
        const Point p = end == 0 ? pts[0] : pts[n - 1];
        const Point inward = end == 0 ? sub(pts[1], pts[0]) : sub(pts[n - 2], pts[n - 1]);
        if (stroke.cap == tessivor_core::LineCap::Round) {
            // from the side of the end segment's quadrilateral round the end
            const Point nv = normal(end == 0 ? 0 : segs - 1);
            if (end == 0)
                b.sector(p, add(p, nv), sub(p, nv), std::numbers::pi, false);
            else
                b.sector(p, sub(p, nv), add(p, nv), std::numbers::pi, false);
        } else if (stroke.cap == tessivor_core::LineCap::Square) {
            const Point out = mul(inward, -half / length(inward)), across = Point{-out.y, out.x};
            b.convex({add(p, across), add(add(p, across), out), sub(add(p, out), across), sub(p, across)});
        }
    }
}

}  // namespace

bool is_wide_pen(const RasterStroke& stroke, const Transform& t) {
    return std::abs(double(stroke.width)) / 2 * t.area_scale() >= WIDE_PEN_HALF_WIDTH;
}

bool wide_stroke_shapes(VertexReader& lines, const RasterStroke& stroke, const Transform& t, const ClipBox& box,
                        const std::function<void(const std::vector<Point>&)>& shape) {
    if (!t.inverse()) return false;
    const double half = std::abs(double(stroke.width)) / 2;
    Builder b(t, box, half, shape);
    std::vector<Point> pts;
    bool closed = false;
    auto flush = [&] {
        add_subpath(b, pts, closed, stroke, half);
        pts.clear();
        closed = false;
    };
    lines.rewind(0);
    double x, y;
    for (unsigned cmd; !agg::is_stop(cmd = lines.vertex(&x, &y)) && !b.done();) {
        if (agg::is_move_to(cmd)) {
            flush();
            pts.push_back({x, y});
        } else if (agg::is_vertex(cmd)) {
            if (pts.empty() || length(sub(Point{x, y}, pts.back())) > MERGE_DISTANCE) pts.push_back({x, y});
        } else if (agg::is_end_poly(cmd) && agg::is_closed(cmd)) {
            while (pts.size() > 1 && length(sub(pts.back(), pts.front())) <= MERGE_DISTANCE) pts.pop_back();
            closed = pts.size() >= 2;
        }
    }
    flush();
    return b.done();
}

}  // namespace tessivor_render_raster
