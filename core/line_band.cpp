/*
 * Builds line and band paths from span inputs. Points pass through a PointMap. Lines split at
 * unmappable points and may be thinned by simplify_run, while a band becomes one closed polygon.
 * The two SceneBuilder methods attach a stroke or fill and push the node.
 */
#include "core/line_band.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/scale.hpp"

namespace tessivor_core {

// Thins a run of points. The last kept point is the anchor, and the first point farther than
// threshold from it sets a direction. Later points' perpendicular deviations from that line are
// tracked per side. Once the two maxima sum past threshold, or a point goes behind the anchor, the
// previous point is kept as the new anchor.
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
        // Squared distance from q to the anchor's line along dir, floored at 0 against rounding.
        const double h = std::max(d.x * d.x + d.y * d.y - dot * dot / dd, 0.0);
        const double side = dir->x * d.y - dir->y * d.x;
        if (side < 0 || std::isnan(side))
            m_neg = std::max(m_neg, h);
        else
            m_pos = std::max(m_pos, h);
        // Example with threshold 1 and anchor (0,0): (2,0) sets dir, (3,0.5) adds 0.25 and
        // (4,-0.8) adds 0.64 on the other side. Since 0.5 + 0.8 > 1, (3,0.5) becomes the anchor.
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
    // The last point is appended unless it is already the final kept point.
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

Path line_path(std::span<const double> xs, std::span<const double> ys, const PointMap& map, bool simplify,
               double threshold) {
    Path path;
    std::vector<Point> run;
    // Only a positive or NaN threshold enables thinning, and runs of two points or fewer are left
    // as they are.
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
        // A rejected point ends the run, and a new subpath starts at the next accepted one. Extra
        // values in the longer span are ignored.
        if (auto p = map(xs[i], ys[i]))
            run.push_back(*p);
        else
            flush();
    }
    flush();
    return path;
}

std::optional<Path> band_path(std::span<const double> seq, std::span<const double> lo,
                              std::span<const double> hi, bool swap_axes, const PointMap& map) {
    const size_t n = std::min({seq.size(), lo.size(), hi.size()});
    if (n < 2) return std::nullopt;
    std::vector<Point> polygon;
    auto add = [&](double s, double v) {
        if (auto p = swap_axes ? map(v, s) : map(s, v)) polygon.push_back(*p);
    };
    // Lower edge forward, then upper edge backward. Rejected points are dropped, and fewer than
    // two samples or three vertices give no path.
    for (size_t i = 0; i < n; ++i) add(seq[i], lo[i]);
    for (size_t j = n; j-- > 0;) add(seq[j], hi[j]);
    if (polygon.size() <= 2) return std::nullopt;
    Path path;
    emit_polyline(path, polygon);
    path.push_back(ClosePath{});
    return path;
}

void SceneBuilder::add_line_xform(std::span<const double> xs, std::span<const double> ys, double ax, double bx,
                                  double ay, double by, Color stroke_color, double stroke_width,
                                  std::optional<std::vector<float>> dash, std::string_view cap, std::string_view join,
                                  bool simplify, double simplify_threshold, std::string_view x_scale,
                                  std::string_view y_scale) {
    PathNode node;
    node.path = line_path(xs, ys, scale_map(x_scale, y_scale, ax, bx, ay, by), simplify, simplify_threshold);
    Stroke stroke;
    // Dash patterns shorter than two entries leave the default dash.
    if (dash && dash->size() >= 2) stroke.dash = std::move(dash);
    stroke.width = stroke_width;
    stroke.color = stroke_color;
    stroke.cap = parse_cap(cap);
    stroke.join = parse_join(join);
    node.stroke = std::move(stroke);
    push_node(Node{std::move(node)});
}

void SceneBuilder::add_band_xform(std::span<const double> seq, std::span<const double> lo,
                                  std::span<const double> hi, double ax, double bx, double ay, double by,
                                  Color fill_color, bool swap_axes, std::string_view x_scale,
                                  std::string_view y_scale) {
    auto path = band_path(seq, lo, hi, swap_axes, scale_map(x_scale, y_scale, ax, bx, ay, by));
    // A band without a path adds no node.
    if (!path) return;
    PathNode node;
    node.path = std::move(*path);
    node.fill = fill_color;
    push_node(Node{std::move(node)});
}

}  // namespace tessivor_core
