#include "core/fastpath.hpp"

#include <algorithm>
#include <cmath>

namespace tessivor_core {

std::vector<Point> simplify_run(const std::vector<Point>& run, double threshold) {
    std::vector<Point> out;
    if (run.empty()) return out;
    const double tau2 = threshold * threshold;
    auto dist2 = [](Point a, Point b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); };
    out.push_back(run[0]);
    Point anchor = run[0];
    std::optional<Point> dir;  // direction from the anchor
    double m_pos = 0, m_neg = 0;
    for (size_t i = 1; i < run.size(); ++i) {
        const Point q = run[i];
        if (!dir) {
            // Written as "not within" so that a NaN threshold sets the direction at once.
            if (!(dist2(q, anchor) <= tau2)) dir = Point{q.x - anchor.x, q.y - anchor.y};
            continue;
        }
        const Point d{q.x - anchor.x, q.y - anchor.y};
        const double dd = dir->x * dir->x + dir->y * dir->y;
        const double dot = dir->x * d.x + dir->y * d.y;
        const double h = std::max(d.x * d.x + d.y * d.y - dot * dot / dd, 0.0);
        const double side = dir->x * d.y - dir->y * d.x;
        if (side < 0 || std::isnan(side))
            m_neg = std::max(m_neg, h);
        else
            m_pos = std::max(m_pos, h);
        if (std::sqrt(m_pos) + std::sqrt(m_neg) > threshold || dot < 0) {
            const Point prev = run[i - 1];
            out.push_back(prev);
            anchor = prev;
            m_pos = m_neg = 0;
            if (dist2(q, prev) > tau2)
                dir = Point{q.x - prev.x, q.y - prev.y};
            else
                dir.reset();
        }
    }
    if (!(run.back() == out.back())) out.push_back(run.back());
    return out;
}

namespace {

void emit_polyline(Path& path, const std::vector<Point>& pts) {
    if (pts.empty()) return;
    path.push_back(MoveTo{pts[0]});
    for (size_t i = 1; i < pts.size(); ++i) path.push_back(LineTo{pts[i]});
}

}  // namespace

Path line_path(const std::vector<double>& xs, const std::vector<double>& ys, const PointMap& map, bool simplify,
               double threshold) {
    Path path;
    std::vector<Point> run;
    const bool reduce = simplify && (threshold > 0 || std::isnan(threshold));
    auto flush = [&] {
        if (reduce && run.size() > 2)
            emit_polyline(path, simplify_run(run, threshold));
        else
            emit_polyline(path, run);
        run.clear();
    };
    const size_t n = std::min(xs.size(), ys.size());
    for (size_t i = 0; i < n; ++i) {
        if (auto p = map(xs[i], ys[i]))
            run.push_back(*p);
        else
            flush();
    }
    flush();
    return path;
}

std::optional<Path> band_path(const std::vector<double>& seq, const std::vector<double>& lo,
                              const std::vector<double>& hi, bool swap_axes, const PointMap& map) {
    const size_t n = std::min({seq.size(), lo.size(), hi.size()});
    if (n < 2) return std::nullopt;
    std::vector<Point> polygon;
    auto add = [&](double s, double v) {
        if (auto p = swap_axes ? map(v, s) : map(s, v)) polygon.push_back(*p);
    };
    for (size_t i = 0; i < n; ++i) add(seq[i], lo[i]);
    for (size_t j = n; j-- > 0;) add(seq[j], hi[j]);
    if (polygon.size() <= 2) return std::nullopt;
    Path path;
    emit_polyline(path, polygon);
    path.push_back(ClosePath{});
    return path;
}

void append_marker(Path& path, std::string_view marker, double r) {
    const char shape = marker.size() == 1 ? marker[0] : '\0';
    auto poly = [&](std::initializer_list<Point> pts) {
        bool first = true;
        for (Point p : pts) {
            if (first)
                path.push_back(MoveTo{p});
            else
                path.push_back(LineTo{p});
            first = false;
        }
        path.push_back(ClosePath{});
    };
    switch (shape) {
        case '^': poly({{0, -r}, {0.95 * r, 0.8 * r}, {-0.95 * r, 0.8 * r}}); return;
        case 'v': poly({{0, r}, {-0.95 * r, -0.8 * r}, {0.95 * r, -0.8 * r}}); return;
        case 's': poly({{-r, -r}, {r, -r}, {r, r}, {-r, r}}); return;
        case 'D': poly({{0, -r}, {0.8 * r, 0}, {0, r}, {-0.8 * r, 0}}); return;
        case '+':
            path.insert(path.end(), {MoveTo{{-r, 0}}, LineTo{{r, 0}}, MoveTo{{0, -r}}, LineTo{{0, r}}});
            return;
        case 'x':
            path.insert(path.end(), {MoveTo{{-r, -r}}, LineTo{{r, r}}, MoveTo{{-r, r}}, LineTo{{r, -r}}});
            return;
        default: {
            Path circle = circle_path(0, 0, r, 0.2);
            path.insert(path.end(), circle.begin(), circle.end());
        }
    }
}

}  // namespace tessivor_core
