#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "scene/pen_outline.hpp"

using namespace tessivor_core;

namespace {

// The winding number of the closed polygons of `path` around p.
int winding(const Path& path, Point p) {
    int w = 0;
    std::vector<Point> poly;
    const auto flush = [&] {
        for (size_t i = 0; i < poly.size(); ++i) {
            const Point a = poly[i], b = poly[(i + 1) % poly.size()];
            const double side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
            if (a.y <= p.y && b.y > p.y && side > 0) ++w;
            if (a.y > p.y && b.y <= p.y && side < 0) --w;
        }
        poly.clear();
    };
    for (const PathElement& e : path) {
        if (const auto* m = std::get_if<MoveTo>(&e)) {
            flush();
            poly.push_back(m->p);
        } else if (const auto* l = std::get_if<LineTo>(&e)) {
            poly.push_back(l->p);
        } else {
            flush();
        }
    }
    flush();
    return w;
}

double distance_to_segment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

Stroke pen(double width, LineCap cap, LineJoin join) {
    Stroke s;
    s.width = width;
    s.cap = cap;
    s.join = join;
    return s;
}

const Transform IDENTITY{1, 0, 0, 1, 0, 0};

}  // namespace

TEST(PenOutline, RoundPensCoverWhatLiesWithinHalfTheirWidthOfThePath) {
    // A polyline turning both ways, with a round pen whose edge crosses the
    // page: every point of the page is covered exactly when it lies within
    // the radius of the polyline (the caps and joins of a round pen are
    // discs), away from the edge by more than the flattening.
    const double r = 30'000;
    const std::vector<Point> line{{-r + 40, 50}, {-2 * r, 50 + r}, {-3 * r, -r}, {-4 * r, 60}};
    Path path{MoveTo{line[0]}};
    for (size_t i = 1; i < line.size(); ++i) path.push_back(LineTo{line[i]});
    const Path region = pen_region(path, pen(2 * r, LineCap::Round, LineJoin::Round), IDENTITY, 100, 100);
    int inside = 0;
    for (double x = -10; x <= 110; x += 1.7)
        for (double y = -10; y <= 110; y += 1.3) {
            double d = INFINITY;
            for (size_t i = 0; i + 1 < line.size(); ++i) d = std::min(d, distance_to_segment({x, y}, line[i], line[i + 1]));
            if (std::abs(d - r) < 0.02) continue;
            EXPECT_EQ(winding(region, {x, y}) > 0, d < r) << x << " " << y;
            inside += d < r;
        }
    EXPECT_GT(inside, 100);  // the edge crosses the page
}

TEST(PenOutline, CapsAndJoinsOfAPenWiderThanThePage) {
    // A right angle at (50, 50) with a pen 100,000 points wide: within 50,000
    // of both arms, plus the cap and join of each kind around them.
    const Path path{MoveTo{{50, -1e6}}, LineTo{{50, 50}}, LineTo{{-1e6, 50}}};
    struct Case {
        LineCap cap;
        LineJoin join;
        Point p;
        bool covered;
    };
    const double r = 50'000;
    const Case cases[] = {
        {LineCap::Butt, LineJoin::Miter, {50 + r - 1, 50 + r - 1}, true},    // the miter's corner
        {LineCap::Butt, LineJoin::Round, {50 + r - 1, 50 + r - 1}, false},   // beyond the round join
        {LineCap::Butt, LineJoin::Round, {50 + r * 0.7, 50 + r * 0.7}, true},
        {LineCap::Butt, LineJoin::Bevel, {50 + r * 0.7, 50 + r * 0.7}, false},  // beyond the bevel
        {LineCap::Butt, LineJoin::Bevel, {50 + r * 0.49, 50 + r * 0.49}, true},
    };
    for (const Case& c : cases) {
        // The page around the point tested.
        const Transform to_page{1, 0, 0, 1, 100 - c.p.x, 100 - c.p.y};
        const Path region = pen_region(path, pen(2 * r, c.cap, c.join), to_page, 200, 200);
        EXPECT_EQ(winding(region, c.p) > 0, c.covered) << int(c.join) << " " << c.p.x;
    }
    // Caps at the end (-1e6, 50), the stroke leaving in -x.
    const Path end{MoveTo{{0, 50}}, LineTo{{-1e6, 50}}};
    for (const auto& [cap, p, covered] : {std::tuple{LineCap::Butt, Point{-1e6 - 1, 60}, false},
                                          std::tuple{LineCap::Square, Point{-1e6 - r + 1, r - 2}, true},
                                          std::tuple{LineCap::Round, Point{-1e6 - r + 1, r - 2}, false},
                                          std::tuple{LineCap::Round, Point{-1e6 - r + 1, 50}, true}}) {
        const Transform there{1, 0, 0, 1, 100 - p.x, 100 - p.y};
        const Path region = pen_region(end, pen(2 * r, cap, LineJoin::Round), there, 200, 200);
        EXPECT_EQ(winding(region, p) > 0, covered) << int(cap) << " " << p.x << " " << p.y;
    }
}

TEST(PenOutline, NumbersOfThePageSize) {
    // A line scaled by 3e38 with its pen: the page's corner on its butt end.
    Stroke s = pen(3e38, LineCap::Butt, LineJoin::Round);
    const Path region = pen_region({MoveTo{{0, 0}}, LineTo{{3e38, 3e38}}}, s, IDENTITY, 60, 40);
    ASSERT_FALSE(region.empty());
    for_each_point(region, [](const Point& p) { EXPECT_TRUE(std::abs(p.x) < 100 && std::abs(p.y) < 100); });
    EXPECT_GT(winding(region, {59, 39}), 0);
    EXPECT_GT(winding(region, {0.5, 0.5}), 0);
    EXPECT_EQ(winding(region, {-0.5, -0.5}), 0);
    // Only solid pens reaching that far are drawn so.
    EXPECT_TRUE(pen_drawn_as_region(s, IDENTITY));
    EXPECT_FALSE(pen_drawn_as_region(pen(30'000, LineCap::Butt, LineJoin::Round), IDENTITY));
    EXPECT_TRUE(pen_drawn_as_region(pen(30'000, LineCap::Butt, LineJoin::Round), Transform{2, 0, 0, 2, 0, 0}));
    s.dash = std::vector<float>{1, 1};
    EXPECT_FALSE(pen_drawn_as_region(s, IDENTITY));
    // Nothing of a pen that stays off the page.
    EXPECT_TRUE(pen_region({MoveTo{{0, 1e9}}, LineTo{{1, 1e9}}}, pen(1e8, LineCap::Round, LineJoin::Round), IDENTITY,
                           60, 40)
                    .empty());
}
