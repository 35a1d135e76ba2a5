#include "scene/path_clip.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

namespace tessivor_core {

bool HalfPlane::finite() const { return std::isfinite(nx) && std::isfinite(ny) && std::isfinite(limit); }

namespace {

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// True when every number the clips would read is finite.
bool finite_input(const Path& path, std::span<const HalfPlane> planes) {
    bool ok = std::all_of(planes.begin(), planes.end(), [](const HalfPlane& h) { return h.finite(); });
    for_each_point(path, [&](Point p) { ok &= finite(p); });
    return ok;
}

// Keeps the part of the contour the half-plane holds.
void clip_side(const std::vector<Point>& in, std::vector<Point>& out, const HalfPlane& h) {
    out.clear();
    const size_t n = in.size();
    if (n == 0) return;
    // Along an axis the crossing is put exactly on the bound.
    const bool along_x = h.ny == 0 && std::abs(h.nx) == 1, along_y = h.nx == 0 && std::abs(h.ny) == 1;
    const auto crossing = [&](const Point& from_inside, const Point& outside) {
        const double t = (h.limit - h.side(from_inside)) / (h.side(outside) - h.side(from_inside));
        Point r{from_inside.x + (outside.x - from_inside.x) * t, from_inside.y + (outside.y - from_inside.y) * t};
        if (along_x) r.x = h.nx * h.limit;
        if (along_y) r.y = h.ny * h.limit;
        return r;
    };
    Point prev = in[n - 1];
    bool prev_in = h.holds(prev);
    for (size_t i = 0; i < n; ++i) {
        const Point& cur = in[i];
        const bool cur_in = h.holds(cur);
        if (cur_in) {
            if (!prev_in) out.push_back(crossing(cur, prev));
            out.push_back(cur);
        } else if (prev_in) {
            out.push_back(crossing(prev, cur));
        }
        prev = cur;
        prev_in = cur_in;
    }
}

bool within(Point p, std::span<const HalfPlane> planes) {
    for (const HalfPlane& h : planes)
        if (!h.holds(p)) return false;
    return true;
}

Point mid(Point a, Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// How far the control points stray from the chord p0-p3.
double flatness(Point p0, Point p1, Point p2, Point p3) {
    const double dx = p3.x - p0.x, dy = p3.y - p0.y, len = std::hypot(dx, dy);
    const auto off = [&](Point p) {
        return len > 0 ? std::abs((p.x - p0.x) * dy - (p.y - p0.y) * dx) / len : std::hypot(p.x - p0.x, p.y - p0.y);
    };
    return std::max(off(p1), off(p2));
}

// Appends the cubic's points after p0: flattened to `tolerance` where it
// lies within the half-planes, its chord where it lies wholly outside one of
// them, and split in halves where it straddles.
void add_cubic(Point p0, Point p1, Point p2, Point p3, std::span<const HalfPlane> planes, double tolerance,
               std::vector<Point>& out, int depth = 0) {
    const bool flat = !(flatness(p0, p1, p2, p3) > tolerance);  // NaN counts as flat: ends the split
    bool inside = true;
    for (const HalfPlane& h : planes) {
        const int held = int(h.holds(p0)) + h.holds(p1) + h.holds(p2) + h.holds(p3);
        if (held == 0) {  // the curve lies beyond this side: its chord does too
            out.push_back(p3);
            return;
        }
        inside &= held == 4;
    }
    if (flat || depth >= 48 || (inside && depth >= 24)) {
        out.push_back(p3);
        return;
    }
    // de Casteljau at t = 1/2
    const Point a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3), ab = mid(a, b), bc = mid(b, c), m = mid(ab, bc);
    add_cubic(p0, a, ab, m, planes, tolerance, out, depth + 1);
    add_cubic(m, bc, c, p3, planes, tolerance, out, depth + 1);
}

struct Polyline {
    std::vector<Point> points;
    bool closed = false;
};

// The subpaths of a scene path as polylines, with the path builder's rules
// (a move right after a move replaces it; a segment with no open subpath
// starts one at the last subpath's start; a close with none open is
// ignored; a lone move draws nothing).
std::vector<Polyline> polylines(const Path& path, std::span<const HalfPlane> planes, double tolerance) {
    std::vector<Polyline> out;
    Point start{}, last{};
    bool open = false, pending_move = false;
    const auto move_to = [&](Point p) {
        if (pending_move) {
            out.back().points.back() = p;
        } else {
            out.push_back({{p}, false});
        }
        start = last = p;
        open = pending_move = true;
    };
    const auto ensure_open = [&] {
        if (!open) move_to(start);
        pending_move = false;
    };
    for (const PathElement& el : path) {
        std::visit(
            [&](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, MoveTo>) {
                    move_to(e.p);
                } else if constexpr (std::is_same_v<E, LineTo>) {
                    ensure_open();
                    out.back().points.push_back(e.p);
                    last = e.p;
                } else if constexpr (std::is_same_v<E, QuadTo>) {
                    ensure_open();
                    const Point c1{last.x + (e.control.x - last.x) * 2 / 3, last.y + (e.control.y - last.y) * 2 / 3};
                    const Point c2{e.p.x + (e.control.x - e.p.x) * 2 / 3, e.p.y + (e.control.y - e.p.y) * 2 / 3};
                    add_cubic(last, c1, c2, e.p, planes, tolerance, out.back().points);
                    last = e.p;
                } else if constexpr (std::is_same_v<E, CurveTo>) {
                    ensure_open();
                    add_cubic(last, e.control1, e.control2, e.p, planes, tolerance, out.back().points);
                    last = e.p;
                } else if (open) {
                    out.back().closed = true;
                    open = pending_move = false;
                    last = start;
                }
            },
            el);
    }
    std::erase_if(out, [](const Polyline& p) { return p.points.size() < 2; });
    return out;
}

void add_polyline(Path& path, const std::vector<Point>& points, bool closed) {
    path.push_back(MoveTo{points.front()});
    for (size_t i = 1; i < points.size(); ++i) path.push_back(LineTo{points[i]});
    if (closed) path.push_back(ClosePath{});
}

// Collects the pieces of polylines within the half-planes.
class PieceCollector {
public:
    PieceCollector(std::span<const HalfPlane> planes, ClippedPath& out) : planes_(planes), out_(out) {}

    // The part of p -> q within, the segment starting `offset` along its
    // subpath. `joined`: q is where the next segment starts.
    void segment(Point p, Point q, double offset) {
        double t0 = 0, t1 = 1;
        for (const HalfPlane& h : planes_) {
            const double dp = h.side(p) - h.limit, dq = h.side(q) - h.limit;
            if (dp <= 0 && dq <= 0) continue;
            if (!(dp <= 0) && !(dq <= 0)) {
                t0 = 1, t1 = 0;
                break;
            }
            const double t = dp / (dp - dq);
            if (dp > 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
        }
        if (!(t0 <= t1)) {
            open_ = false;
            return;
        }
        // Points on the segment, measured from the nearer end.
        const auto at = [&](double t) {
            return t <= 0.5 ? Point{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t}
                            : Point{q.x + (p.x - q.x) * (1 - t), q.y + (p.y - q.y) * (1 - t)};
        };
        if (!open_ || t0 > 0) {
            out_.path.push_back(MoveTo{t0 == 0 ? p : at(t0)});
            out_.offsets.push_back(offset + std::hypot(q.x - p.x, q.y - p.y) * t0);
        }
        out_.path.push_back(LineTo{t1 == 1 ? q : at(t1)});
        open_ = t1 == 1;
    }
    // The next segment does not continue the current piece.
    void end_piece() { open_ = false; }

private:
    std::span<const HalfPlane> planes_;
    ClippedPath& out_;
    bool open_ = false;
};

}  // namespace

std::array<HalfPlane, 4> box_under(const Transform& m, double x0, double y0, double x1, double y1) {
    // X = a x + c y + e >= x0  <=>  -a x - c y <= e - x0, and so on.
    return {HalfPlane{-m.a, -m.c, m.e - x0}, HalfPlane{m.a, m.c, x1 - m.e}, HalfPlane{-m.b, -m.d, m.f - y0},
            HalfPlane{m.b, m.d, y1 - m.f}};
}

void clip_polygon(std::vector<Point>& contour, std::span<const HalfPlane> planes, std::vector<Point>& scratch) {
    if (!std::all_of(contour.begin(), contour.end(), finite) ||
        !std::all_of(planes.begin(), planes.end(), [](const HalfPlane& h) { return h.finite(); })) {
        contour.clear();
        return;
    }
    for (const HalfPlane& h : planes) {
        clip_side(contour, scratch, h);
        std::swap(contour, scratch);
    }
    if (contour.size() < 3) contour.clear();
}

bool path_within(const Path& path, std::span<const HalfPlane> planes) {
    if (!finite_input(path, planes)) return false;
    for (const PathElement& el : path) {
        const bool ok = std::visit(
            [&](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, MoveTo> || std::is_same_v<E, LineTo>)
                    return within(e.p, planes);
                else if constexpr (std::is_same_v<E, QuadTo>)
                    return within(e.control, planes) && within(e.p, planes);
                else if constexpr (std::is_same_v<E, CurveTo>)
                    return within(e.control1, planes) && within(e.control2, planes) && within(e.p, planes);
                else
                    return true;
            },
            el);
        if (!ok) return false;
    }
    return true;
}

ClippedPath clip_path_for_fill(const Path& path, std::span<const HalfPlane> planes, double tolerance) {
    ClippedPath out;
    if (!finite_input(path, planes)) return out;
    std::vector<Point> scratch;
    for (Polyline& p : polylines(path, planes, tolerance)) {
        clip_polygon(p.points, planes, scratch);
        if (p.points.empty()) continue;
        add_polyline(out.path, p.points, true);
        out.offsets.push_back(0);
    }
    return out;
}

ClippedPath clip_path_for_stroke(const Path& path, std::span<const HalfPlane> planes, double tolerance,
                                 bool dashed) {
    ClippedPath out;
    if (!finite_input(path, planes)) return out;
    PieceCollector pieces(planes, out);
    for (const Polyline& p : polylines(path, planes, tolerance)) {
        const std::vector<Point>& pts = p.points;
        const size_t n = pts.size();
        if (std::all_of(pts.begin(), pts.end(), [&](Point q) { return within(q, planes); })) {
            add_polyline(out.path, pts, p.closed);
            out.offsets.push_back(0);
            continue;
        }
        // Where each segment starts along the subpath.
        std::vector<double> along(n + 1, 0.0);
        for (size_t i = 1; i <= n; ++i) {
            const Point &a = pts[i - 1], &b = pts[i % n];
            along[i] = along[i - 1] + (i < n || p.closed ? std::hypot(b.x - a.x, b.y - a.y) : 0.0);
        }
        pieces.end_piece();
        if (!p.closed) {
            for (size_t i = 0; i + 1 < n; ++i) pieces.segment(pts[i], pts[i + 1], along[i]);
            continue;
        }
        // A closed subpath is walked from a point outside, so that the
        // pieces begin and end where they leave the half-planes; a dash
        // pattern begins afresh at its own start, so a dashed piece ends
        // there too.
        size_t first = 0;
        while (within(pts[first], planes)) ++first;
        for (size_t k = 0; k < n; ++k) {
            const size_t i = (first + k) % n;
            if (i == 0 && dashed) pieces.end_piece();
            pieces.segment(pts[i], pts[(i + 1) % n], along[i]);
        }
    }
    return out;
}

}  // namespace tessivor_core
