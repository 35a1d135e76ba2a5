// The clipper every exporter cuts far-reaching geometry with: what it keeps
// inside the half-planes, for fills (winding numbers) and for strokes (joins,
// the phase of a dash pattern), and the input it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scene/path_clip.hpp"

using namespace tessivor_core;

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

Path polygon(const std::vector<Point>& points, bool closed = true) {
    Path path;
    for (size_t i = 0; i < points.size(); ++i) path.push_back(i == 0 ? PathElement{MoveTo{points[i]}} : LineTo{points[i]});
    if (closed) path.push_back(ClosePath{});
    return path;
}

Path join(Path a, const Path& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The subpaths of a path of moves, lines and closes, as point lists.
struct Sub {
    std::vector<Point> points;
    bool closed = false;
};
std::vector<Sub> subpaths(const Path& path) {
    std::vector<Sub> out;
    for (const PathElement& e : path) {
        if (const auto* m = std::get_if<MoveTo>(&e))
            out.push_back({{m->p}, false});
        else if (const auto* l = std::get_if<LineTo>(&e))
            out.back().points.push_back(l->p);
        else if (std::holds_alternative<ClosePath>(e))
            out.back().closed = true;
        else
            ADD_FAILURE() << "the clips return moves, lines and closes only";
    }
    return out;
}

// The winding number of the (implicitly closed) subpaths about p.
int winding(const std::vector<Sub>& subs, Point p) {
    int w = 0;
    for (const Sub& s : subs) {
        const size_t n = s.points.size();
        for (size_t i = 0; i < n; ++i) {
            const Point a = s.points[i], b = s.points[(i + 1) % n];
            // long double keeps the side test exact enough for far vertices
            const long double side = (long double)(b.x - a.x) * (p.y - a.y) - (long double)(p.x - a.x) * (b.y - a.y);
            if (a.y <= p.y && b.y > p.y && side > 0) ++w;
            if (a.y > p.y && b.y <= p.y && side < 0) --w;
        }
    }
    return w;
}
int winding(const Path& path, Point p) { return winding(subpaths(path), p); }

// The box 0 <= x, y <= 100 under a transform: a plain one and a rotated one.
struct Box {
    std::string name;
    Transform t;
};
const Box BOXES[] = {
    {"axes", Transform{}},
    {"rotated", Transform{0.8, 0.6, -0.6, 0.8, 30, -20}},
};
std::array<HalfPlane, 4> planes(const Box& box) { return box_under(box.t, 0, 0, 100, 100); }

// Points of the box (device space) taken back to the path's space.
std::vector<Point> samples(const Box& box) {
    const Transform back = *box.t.inverse();
    std::vector<Point> out;
    for (double y = 0.5; y < 100; y += 3)
        for (double x = 0.5; x < 100; x += 3) out.push_back(back.apply({x + 0.123, y + 0.456}));
    return out;
}

double length(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// How far along the polyline `pts` (from its first point) q lies; q must be on it.
double along(const std::vector<Point>& pts, bool closed, Point q) {
    double total = 0;
    const size_t n = pts.size(), segs = closed ? n : n - 1;
    for (size_t i = 0; i < segs; ++i) {
        const Point a = pts[i], b = pts[(i + 1) % n];
        const double ab = length(a, b);
        const double off = std::abs((b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y)) / ab;
        const double t = ((q.x - a.x) * (b.x - a.x) + (q.y - a.y) * (b.y - a.y)) / (ab * ab);
        if (off <= 1e-3 && t >= -1e-12 && t <= 1 + 1e-12) return total + t * ab;
        total += ab;
    }
    return NaN;
}

bool inside(Point p, const std::array<HalfPlane, 4>& hs, double pad) {
    for (const HalfPlane& h : hs)
        if (!(h.side(p) <= h.limit - pad * std::hypot(h.nx, h.ny))) return false;
    return true;
}

// Closed and open polygons: within, crossing, starting inside and outside,
// with vertices far away, and two subpaths winding the same way.
struct Shape {
    std::string name;
    std::vector<Point> points;
};
const Shape SHAPES[] = {
    {"within", {{20, 20}, {80, 25}, {50, 80}}},
    {"starts inside, far vertex", {{20, 20}, {80, 20}, {20 + 1e9, 20 + 1e9}}},
    {"starts outside", {{-50, 50}, {50, -1e12}, {150, 50}, {50, 60}}},
    {"star across", {{50, -300}, {120, 200}, {-200, 10}, {300, 10}, {-20, 200}}},
    {"far both ways", {{-1e12, -5e11 + 50}, {1e12, 5e11 + 50}, {1e12, 5e11 + 80}, {-1e12, -5e11 + 80}}},
    {"outside", {{200, 200}, {300, 200}, {250, 300}}},
    {"around the box", {{-1e6, -1e6}, {1e6, -1e6}, {1e6, 1e6}, {-1e6, 1e6}}},
};

}  // namespace

TEST(PathClip, FillsKeepTheWindingNumberOfEveryPointInside) {
    for (const Box& box : BOXES)
        for (const Shape& shape : SHAPES) {
            const Path path = join(polygon(shape.points), polygon({{10, 10}, {90, 10}, {90, 30}, {10, 30}}));
            const ClippedPath cut = clip_path_for_fill(path, planes(box), 0.01);
            for (const Point p : samples(box))
                ASSERT_EQ(winding(cut.path, p), winding(path, p)) << box.name << ", " << shape.name << " at " << p.x
                                                                  << ", " << p.y;
            // and nothing is left far away: every point lies within the box
            // (crossings toward a vertex 1e12 away within 1e-3 of its edge)
            for (const Sub& s : subpaths(cut.path))
                for (const Point p : s.points) EXPECT_TRUE(inside(p, planes(box), -1e-3)) << box.name << ", " << shape.name;
        }
}

TEST(PathClip, CurvesAreFlattenedWithinAndKeepTheirWinding) {
    // a circle of radius 40 about (50, 50), and one of radius 1e7 whose edge
    // crosses the box near x = 70
    const double k = 0.5522847498;
    for (const Box& box : BOXES)
        for (const auto& [cx, r] : {std::pair{50.0, 40.0}, std::pair{70.0 - 1e7, 1e7}}) {
            const Point c1[] = {{cx + r, 50 + k * r}, {cx - k * r, 50 + r}, {cx - r, 50 - k * r}, {cx + k * r, 50 - r}};
            const Point c2[] = {{cx + k * r, 50 + r}, {cx - r, 50 + k * r}, {cx - k * r, 50 - r}, {cx + r, 50 - k * r}};
            const Point end[] = {{cx, 50 + r}, {cx - r, 50}, {cx, 50 - r}, {cx + r, 50}};
            Path circle{MoveTo{{cx + r, 50}}};
            // the same curves finely flattened here, as the reference
            // (in steps of 1/4000, and of 1/8,000,000 where those are long near the box)
            std::vector<Point> fine;
            Point from{cx + r, 50};
            for (int q = 0; q < 4; ++q) {
                circle.push_back(CurveTo{c1[q], c2[q], end[q]});
                const auto at = [&](double t) {
                    const double u = 1 - t, a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
                    return Point{a * from.x + b * c1[q].x + c * c2[q].x + d * end[q].x,
                                 a * from.y + b * c1[q].y + c * c2[q].y + d * end[q].y};
                };
                constexpr int N = 4000, M = 2000;
                for (int i = 0; i < N; ++i) {
                    // a chord longer than 1 that passes within about 500 of the box is cut into M
                    const Point a = at(double(i) / N), b = at(double(i + 1) / N);
                    const bool near = length(a, b) > 1 && length(a, {50, 50}) + length(b, {50, 50}) < length(a, b) + 1000;
                    const int steps = near ? M : 1;
                    for (int j = 0; j < steps; ++j) fine.push_back(at((i + double(j) / steps) / N));
                }
                from = end[q];
            }
            circle.push_back(ClosePath{});
            const std::vector<Sub> reference{{fine, true}};
            const std::vector<Sub> cut = subpaths(clip_path_for_fill(circle, planes(box), 0.01).path);
            for (const Point p : samples(box)) {
                double d = INF;
                for (size_t i = 0; i < fine.size(); ++i) {
                    const Point a = fine[i], b = fine[(i + 1) % fine.size()];
                    const auto far = [&](Point q) { return std::abs(q.x - p.x) > 300 || std::abs(q.y - p.y) > 300; };
                    if (far(a) && far(b)) continue;  // the chords near the box are shorter
                    const double ab2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
                    const double t = std::clamp(((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / ab2, 0.0, 1.0);
                    d = std::min(d, length(p, {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}));
                }
                if (d < 0.05) continue;  // within the tolerances of the edge
                ASSERT_EQ(winding(cut, p), winding(reference, p))
                    << box.name << ", radius " << r << " at " << p.x << ", " << p.y;
            }
        }
}

TEST(PathClip, StrokesKeepEveryJoinWithinAndTheirPlaceAlongTheSubpath) {
    for (const Box& box : BOXES)
        for (const Shape& shape : SHAPES)
            for (const bool closed : {true, false})
                for (const bool dashed : {false, true}) {
                    const std::string what = box.name + ", " + shape.name + (closed ? ", closed" : ", open") +
                                             (dashed ? ", dashed" : "");
                    const auto hs = planes(box);
                    const ClippedPath cut = clip_path_for_stroke(polygon(shape.points, closed), hs, 0.01, dashed);
                    const std::vector<Sub> pieces = subpaths(cut.path);
                    ASSERT_EQ(pieces.size(), cut.offsets.size()) << what;
                    const auto& pts = shape.points;
                    const bool whole = std::all_of(pts.begin(), pts.end(), [&](Point p) { return inside(p, hs, 0); });
                    // Every vertex within keeps both its segments, as a
                    // vertex within one piece (a join, not two caps); the
                    // start of a closed subpath too, unless a dash pattern
                    // begins afresh there.
                    for (size_t i = 0; i < pts.size(); ++i) {
                        if (!inside(pts[i], hs, 1e-3)) continue;
                        const bool end = !closed && (i == 0 || i + 1 == pts.size());
                        const bool restart = closed && dashed && i == 0 && !whole;
                        size_t joins = 0, ends = 0;
                        for (const Sub& s : pieces)
                            for (size_t j = 0; j < s.points.size(); ++j) {
                                if (s.points[j].x != pts[i].x || s.points[j].y != pts[i].y) continue;
                                const bool inner = s.closed || (j > 0 && j + 1 < s.points.size());
                                (inner ? joins : ends) += 1;
                            }
                        if (end || restart)
                            EXPECT_EQ(ends, restart ? 2u : 1u) << what << ", vertex " << i;
                        else
                            EXPECT_EQ(joins, 1u) << what << ", vertex " << i;
                    }
                    // A piece's end lies on the box's edge, unless it is an
                    // end of the open subpath or where a dash pattern begins.
                    for (const Sub& s : pieces) {
                        if (s.closed) continue;
                        for (const Point p : {s.points.front(), s.points.back()}) {
                            const bool own_end = (p.x == pts.front().x && p.y == pts.front().y) ||
                                                 (!closed && p.x == pts.back().x && p.y == pts.back().y);
                            if (!own_end) {
                                EXPECT_FALSE(inside(p, hs, 1e-3)) << what;
                            }
                        }
                    }
                    // Each piece starts where its offset says, along the subpath.
                    for (size_t k = 0; k < pieces.size(); ++k) {
                        const double at = along(pts, closed, pieces[k].points.front());
                        ASSERT_FALSE(std::isnan(at)) << what;
                        EXPECT_NEAR(cut.offsets[k], at, 1e-9 * std::max(at, 1.0)) << what << ", piece " << k;
                    }
                }
}

TEST(PathClip, NonFiniteInputIsRefused) {
    const auto hs = planes(BOXES[1]);  // a rotated box: a crossing toward infinity is not a number there
    const std::vector<std::vector<Point>> bad = {
        {{20, 20}, {80, 20}, {INF, 50}},
        {{20, 20}, {NaN, 50}, {80, 80}},
        {{20, 20}, {80, -INF}, {80, 80}},
    };
    for (const auto& pts : bad) {
        EXPECT_TRUE(clip_path_for_fill(polygon(pts), hs, 0.01).path.empty());
        for (const bool dashed : {false, true}) {
            const ClippedPath cut = clip_path_for_stroke(polygon(pts, false), hs, 0.01, dashed);
            EXPECT_TRUE(cut.path.empty() && cut.offsets.empty());
        }
        EXPECT_FALSE(path_within(polygon(pts), hs));
        std::vector<Point> contour = pts, scratch;
        clip_polygon(contour, hs, scratch);
        EXPECT_TRUE(contour.empty());
    }
    // a curve's control point counts as input too
    const Path curve{MoveTo{{20, 20}}, CurveTo{{NaN, 0}, {50, 50}, {80, 80}}};
    EXPECT_TRUE(clip_path_for_fill(curve, hs, 0.01).path.empty());
    EXPECT_FALSE(path_within(curve, hs));
    // and so do the half-planes
    const Path fine = polygon({{20, 20}, {80, 20}, {50, 80}});
    const auto infinite = box_under(Transform{}, 0, 0, INF, 100);
    EXPECT_TRUE(clip_path_for_fill(fine, infinite, 0.01).path.empty());
    EXPECT_TRUE(clip_path_for_stroke(fine, infinite, 0.01, false).path.empty());
    EXPECT_FALSE(path_within(fine, infinite));
    // finite input within is kept as it is
    EXPECT_TRUE(path_within(fine, planes(BOXES[0])));
    EXPECT_EQ(clip_path_for_stroke(fine, planes(BOXES[0]), 0.01, false).path.size(), fine.size());
}
