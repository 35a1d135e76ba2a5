#include "scene/pen_outline.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <variant>
#include <vector>

#include "scene/drawing_rules.hpp"

namespace tessivor_core {

namespace {

// Curves are flattened in at most this many pieces: a curve far larger than
// the page cannot be followed to a fraction of a point everywhere.
constexpr double MOST_PIECES = 4096;
// Arcs likewise.
constexpr double MOST_ARC_PIECES = 1024;


Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(double k, Point a) { return {k * a.x, k * a.y}; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }

double signed_area(const std::vector<Point>& p) {
    double s = 0;
    for (size_t i = 0; i < p.size(); ++i) s += cross(p[i], p[(i + 1) % p.size()]);
    return s / 2;
}

// The half-plane (x - at) . n <= limit.
HalfPlane plane(Point n, Point at, double limit = 0) { return {n.x, n.y, dot(n, at) + limit}; }

// Pieces for flattening a curve with these control points to `tolerance`.
size_t pieces(std::span<const Point> p, double tolerance) {
    double most = 0;
    for (size_t i = 0; i + 2 < p.size(); ++i) {
        const Point dd = p[i] - 2 * p[i + 1] + p[i + 2];
        most = std::max(most, std::hypot(dd.x, dd.y));
    }
    const double n = std::ceil(std::sqrt(0.75 * most / tolerance));
    return std::isfinite(n) ? size_t(std::clamp(n, 1.0, MOST_PIECES)) : size_t(MOST_PIECES);
}

struct Polyline {
    std::vector<Point> points;
    bool closed = false;
};

// The path's subpaths flattened, each without repeated points.
std::vector<Polyline> polylines(const Path& path, double tolerance) {
    std::vector<Polyline> out;
    Point start{}, last{};
    bool open = false;
    const auto to = [&](Point p) {
        if (!open) {
            out.push_back({{start}, false});
            open = true;
        }
        if (p.x != out.back().points.back().x || p.y != out.back().points.back().y) out.back().points.push_back(p);
        last = p;
    };
    for (const PathElement& element : path) {
        if (const auto* m = std::get_if<MoveTo>(&element)) {
            start = last = m->p;
            out.push_back({{start}, false});
            open = true;
        } else if (const auto* l = std::get_if<LineTo>(&element)) {
            to(l->p);
        } else if (const auto* q = std::get_if<QuadTo>(&element)) {
            const Point c[3] = {last, q->control, q->p};
            const size_t n = pieces(c, tolerance);
            for (size_t i = 1; i <= n; ++i) {
                const double t = double(i) / double(n), s = 1 - t;
                to(i == n ? c[2] : s * s * c[0] + 2 * s * t * c[1] + t * t * c[2]);
            }
        } else if (const auto* cu = std::get_if<CurveTo>(&element)) {
            const Point c[4] = {last, cu->control1, cu->control2, cu->p};
            const size_t n = pieces(c, tolerance);
            for (size_t i = 1; i <= n; ++i) {
                const double t = double(i) / double(n), s = 1 - t;
                to(i == n ? c[3] : s * s * s * c[0] + 3 * s * s * t * c[1] + 3 * s * t * t * c[2] + t * t * t * c[3]);
            }
        } else if (open) {
            out.back().closed = true;
            open = false;
            last = start;
        }
    }
    return out;
}

// The part of the convex polygon `p` (counter-clockwise) within the disc
// about c of radius r, its arcs followed to within `tolerance`.
std::vector<Point> within_disc(const std::vector<Point>& p, Point c, double r, double tolerance) {
    const auto inside = [&](Point q) { return std::hypot(q.x - c.x, q.y - c.y) <= r; };
    if (std::all_of(p.begin(), p.end(), inside)) return p;
    struct Mark {
        Point at;
        int kind;  // 0 a vertex within, 1 where the boundary enters the disc, 2 where it leaves
    };
    std::vector<Mark> marks;
    for (size_t i = 0; i < p.size(); ++i) {
        const Point a = p[i], d = p[(i + 1) % p.size()] - a, w = a - c;
        if (inside(a)) marks.push_back({a, 0});
        // |w + t d| = r, with |w|^2 - r^2 as a product (less cancellation).
        const double A = dot(d, d), B = dot(w, d), len = std::hypot(w.x, w.y), C = (len - r) * (len + r);
        const double disc = B * B - A * C;
        if (!(A > 0) || !(disc > 0)) continue;
        const double s = std::sqrt(disc);
        const double t0 = (-B - s) / A, t1 = (-B + s) / A;
        if (t0 > 0 && t0 < 1) marks.push_back({a + t0 * d, 1});
        if (t1 > 0 && t1 < 1) marks.push_back({a + t1 * d, 2});
    }
    std::vector<Point> out;
    if (std::none_of(marks.begin(), marks.end(), [](const Mark& m) { return m.kind != 0; })) {
        if (!marks.empty()) return p;  // (rounding: within)
        // The disc lies within the polygon, or apart from it.
        std::vector<Point> centre{c}, scratch;
        std::vector<HalfPlane> sides;
        for (size_t i = 0; i < p.size(); ++i) {
            const Point e = p[(i + 1) % p.size()] - p[i];
            sides.push_back(plane({e.y, -e.x}, p[i]));
        }
        if (!std::all_of(sides.begin(), sides.end(), [&](const HalfPlane& h) { return h.holds(c); })) return out;
        const double step = 2 * std::acos(std::max(1 - tolerance / r, -1.0));
        const size_t n = size_t(std::clamp(std::ceil(2 * std::numbers::pi / step), 8.0, MOST_ARC_PIECES));
        for (size_t i = 0; i < n; ++i) {
            const double a = 2 * std::numbers::pi * double(i) / double(n);
            out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
        }
        return out;
    }
    for (size_t i = 0; i < marks.size(); ++i) {
        out.push_back(marks[i].at);
        if (marks[i].kind != 2) continue;
        // Along the circle to where the boundary enters it again.
        size_t j = (i + 1) % marks.size();
        for (size_t k = 0; k < marks.size() && marks[j].kind != 1; ++k) j = (j + 1) % marks.size();
        if (marks[j].kind != 1) continue;  // (rounding)
        const Point from = marks[i].at, to = marks[j].at;
        const double chord = std::hypot(to.x - from.x, to.y - from.y);
        if (chord * chord / (8 * r) <= tolerance) continue;  // straight within the tolerance
        const double a0 = std::atan2(from.y - c.y, from.x - c.x);
        double span = std::atan2(to.y - c.y, to.x - c.x) - a0;
        while (span <= 0) span += 2 * std::numbers::pi;
        const double step = 2 * std::acos(std::max(1 - tolerance / r, -1.0));
        const size_t n = size_t(std::clamp(std::ceil(span / step), 1.0, MOST_ARC_PIECES));
        for (size_t k = 1; k < n; ++k) {
            const double a = a0 + span * double(k) / double(n);
            out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
        }
    }
    return out;
}

struct Outline {
    const std::vector<Point>& box;
    double r, tolerance;
    Path out;
    std::vector<Point> piece, scratch;

    // The box within the half-planes (and the disc about its centre, when given).
    void add(std::initializer_list<HalfPlane> planes, std::optional<Point> disc = std::nullopt) {
        piece = box;
        clip_polygon(piece, std::span<const HalfPlane>(planes.begin(), planes.size()), scratch);
        if (piece.empty()) return;
        if (disc) piece = within_disc(piece, *disc, r, tolerance);
        if (piece.size() < 3) return;
        out.push_back(MoveTo{piece[0]});
        for (size_t i = 1; i < piece.size(); ++i) out.push_back(LineTo{piece[i]});
        out.push_back(ClosePath{});
    }

    // The body of the segment a-b, u its direction and n its normal.
    void body(Point a, Point b, Point u, Point n) {
        add({plane(-1 * u, a), plane(u, b), plane(n, a, r), plane(-1 * n, a, r)});
    }

    // The cap at the end p of a stroke leaving in direction u.
    void cap(Point p, Point u, LineCap kind) {
        const Point n{-u.y, u.x};
        if (kind == LineCap::Square) add({plane(-1 * u, p), plane(u, p, r), plane(n, p, r), plane(-1 * n, p, r)});
        if (kind == LineCap::Round) add({plane(-1 * u, p)}, p);
    }

    // The join at v of a stroke coming in direction u1 and going on in u2.
    void join(Point v, Point u1, Point u2, LineJoin kind) {
        const double turn = cross(u1, u2);
        if (std::abs(turn) <= 1e-12 && dot(u1, u2) > 0) return;  // straight on
        // The outer side's normals.
        const double side = turn > 0 ? -1 : 1;
        const Point o1 = side * Point{-u1.y, u1.x}, o2 = side * Point{-u2.y, u2.x};
        const double spread = cross(o1, o2);
        if (std::abs(spread) <= 1e-12) {  // back the way it came: a half disc for round joins only
            if (kind == LineJoin::Round) add({plane(-1 * u1, v)}, v);
            return;
        }
        // The cone between the outer normals.
        const double s = spread > 0 ? 1 : -1;
        const HalfPlane from = plane(s * Point{o1.y, -o1.x}, v), to = plane(-s * Point{o2.y, -o2.x}, v);
        if (kind == LineJoin::Round) return add({from, to}, v);
        const double cosine = dot(o1, o2);  // of the angle between the normals
        if (kind == LineJoin::Miter && 1 + cosine >= 2 / double(MITER_LIMIT * MITER_LIMIT))
            return add({from, to, plane(o1, v, r), plane(o2, v, r)});
        const Point m = o1 + o2;
        const double len = std::hypot(m.x, m.y);
        add({from, to, plane((1 / len) * m, v, r * len / 2)});
    }
};

}  // namespace

bool pen_drawn_as_region(const Stroke& stroke, const Transform& to_page) {
    // (the width in double precision: under a group's scale moved into the
    // path's numbers it may pass the 32-bit range)
    return std::isfinite(stroke.width) && stroke.width > 0 && !stroke.dash &&
           stroke.width / 2 * to_page.max_stretch() > WIDE_PEN_REACH;
}

Path pen_region(const Path& path, const Stroke& stroke, const Transform& to_page, double width, double height) {
    const std::optional<Transform> back = to_page.inverse();
    const double stretch = to_page.max_stretch();
    if (!back || !(stretch > 0) || !std::isfinite(stretch)) return {};
    std::vector<Point> box;
    const double m = PEN_PAGE_MARGIN;
    for (Point corner : {Point{-m, -m}, Point{width + m, -m}, Point{width + m, height + m}, Point{-m, height + m}})
        box.push_back(back->apply(corner));
    if (signed_area(box) < 0) std::reverse(box.begin(), box.end());
    return pen_outline(path, stroke, box, PEN_FLATNESS / stretch);
}

Path pen_outline(const Path& path, const Stroke& stroke, const std::vector<Point>& box, double tolerance) {
    Outline o{box, stroke.width / 2, tolerance, {}, {}, {}};
    if (box.size() < 3 || !(o.r > 0) || !std::isfinite(o.r) || !(tolerance > 0)) return {};
    for (const Polyline& line : polylines(path, tolerance)) {
        std::vector<Point> p = line.points;
        if (line.closed && p.size() > 1 && p.front().x == p.back().x && p.front().y == p.back().y) p.pop_back();
        if (p.size() < 2) continue;  // (subpaths of length 0 reach here as hairs)
        const bool closed = line.closed;
        const size_t segments = closed ? p.size() : p.size() - 1;
        std::vector<Point> u(segments);
        for (size_t i = 0; i < segments; ++i) {
            const Point d = p[(i + 1) % p.size()] - p[i];
            u[i] = (1 / std::hypot(d.x, d.y)) * d;
            o.body(p[i], p[(i + 1) % p.size()], u[i], {-u[i].y, u[i].x});
        }
        for (size_t i = closed ? 0 : 1; i < segments; ++i)
            o.join(p[i], u[(i + segments - 1) % segments], u[i], stroke.join);
        if (!closed) {
            o.cap(p.front(), -1 * u.front(), stroke.cap);
            o.cap(p.back(), u.back(), stroke.cap);
        }
    }
    return std::move(o.out);
}

}  // namespace tessivor_core
