#include "plot/line_band.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plot/scale.hpp"

namespace tessivor_core {

namespace {

// The simplification of one run, fed a point at a time: each kept point goes
// to `keep` as soon as it is known, so a long run needs no buffer of its own.
template <class Keep>
class Simplifier {
public:
    Simplifier(double threshold, Keep keep) : threshold_(threshold), tau2_(threshold * threshold), keep_(keep) {}

    void push(Point q) {
        if (count_++ == 0) {
            emit(q);
            anchor_ = prev_ = q;
            return;
        }
        if (!has_dir_) {
            // Written as "not within" so that a NaN threshold sets the direction at once.
            if (!(dist2(q, anchor_) <= tau2_)) set_dir(anchor_, q);
            prev_ = q;
            return;
        }
        const Point d{q.x - anchor_.x, q.y - anchor_.y};
        const double dd = dir_.x * dir_.x + dir_.y * dir_.y;
        const double dot = dir_.x * d.x + dir_.y * d.y;
        const double h = std::max(d.x * d.x + d.y * d.y - dot * dot / dd, 0.0);
        const double side = dir_.x * d.y - dir_.y * d.x;
        if (side < 0 || std::isnan(side))
            m_neg_ = std::max(m_neg_, h);
        else
            m_pos_ = std::max(m_pos_, h);
        if (std::sqrt(m_pos_) + std::sqrt(m_neg_) > threshold_ || dot < 0) {
            emit(prev_);
            anchor_ = prev_;
            m_pos_ = m_neg_ = 0;
            if (dist2(q, prev_) > tau2_)
                set_dir(prev_, q);
            else
                has_dir_ = false;
        }
        prev_ = q;
    }

    // Ends the run: its last point is kept unless it is the last one kept.
    void finish() {
        if (count_ > 0 && !(prev_ == last_)) emit(prev_);
    }

private:
    static double dist2(Point a, Point b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }
    void set_dir(Point from, Point to) {
        dir_ = Point{to.x - from.x, to.y - from.y};
        has_dir_ = true;
    }
    void emit(Point p) {
        keep_(p);
        last_ = p;
    }

    double threshold_, tau2_;
    Keep keep_;
    size_t count_ = 0;
    Point anchor_{}, prev_{}, last_{}, dir_{};
    bool has_dir_ = false;
    double m_pos_ = 0, m_neg_ = 0;
};

template <class Keep>
Simplifier<Keep> simplifier(double threshold, Keep keep) {
    return Simplifier<Keep>(threshold, keep);
}

// The polyline path of the data points through map, one subpath per run of
// drawable points; a run of three or more points is simplified when asked.
template <class Map>
Path make_line_path(std::span<const double> xs, std::span<const double> ys, const Map& map, bool simplify,
                    double threshold) {
    Path path;
    const bool reduce = simplify && (threshold > 0 || std::isnan(threshold));
    const size_t n = std::min(xs.size(), ys.size());
    size_t i = 0;
    while (i < n) {
        // Skip to the next drawable point, then follow its run.
        std::optional<Point> p = map(xs[i], ys[i]);
        if (!p) {
            ++i;
            continue;
        }
        const size_t start = path.size();
        bool first = true;
        auto keep = [&](Point q) {
            path.push_back(first ? PathElement{MoveTo{q}} : PathElement{LineTo{q}});
            first = false;
        };
        auto s = simplifier(threshold, keep);
        size_t k = 0;
        Point second{};
        for (; i < n; ++i) {
            if (k > 0) {
                p = map(xs[i], ys[i]);
                if (!p) break;
            }
            if (k == 1) second = *p;
            if (reduce)
                s.push(*p);
            else
                keep(*p);
            ++k;
        }
        if (reduce) {
            s.finish();
            // Runs of fewer than three points are kept as they are: a second
            // point equal to the first is not dropped.
            if (k == 2 && path.size() - start == 1) keep(second);
        }
    }
    return path;
}

}  // namespace

std::vector<Point> simplify_run(const std::vector<Point>& run, double threshold) {
    std::vector<Point> out;
    auto s = simplifier(threshold, [&](Point p) { out.push_back(p); });
    for (Point p : run) s.push(p);
    s.finish();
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
    return make_line_path(xs, ys, map, simplify, threshold);
}

std::optional<Path> band_path(std::span<const double> seq, std::span<const double> lo,
                              std::span<const double> hi, bool swap_axes, const PointMap& map) {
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

void add_line_xform(SceneBuilder& builder, std::span<const double> xs, std::span<const double> ys, double ax, double bx,
                    double ay, double by, Color stroke_color, double stroke_width,
                    std::optional<std::vector<float>> dash, std::string_view cap, std::string_view join, bool simplify,
                    double simplify_threshold, std::string_view x_scale, std::string_view y_scale) {
    PathNode node;
    const ScaleFn sx = ScaleFn::parse(x_scale), sy = ScaleFn::parse(y_scale);
    auto map = [&](double x, double y) { return device_point(sx, sy, ax, bx, ay, by, x, y); };
    node.path = make_line_path(xs, ys, map, simplify, simplify_threshold);
    Stroke stroke;
    if (dash && dash->size() >= 2) stroke.dash = std::move(dash);
    stroke.width = stroke_width;
    stroke.color = stroke_color;
    stroke.cap = parse_cap(cap);
    stroke.join = parse_join(join);
    node.stroke = std::move(stroke);
    builder.push_node(Node{std::move(node)});
}

void add_band_xform(SceneBuilder& builder, std::span<const double> seq, std::span<const double> lo,
                    std::span<const double> hi, double ax, double bx, double ay, double by, Color fill_color,
                    bool swap_axes, std::string_view x_scale, std::string_view y_scale) {
    auto path = band_path(seq, lo, hi, swap_axes, scale_map(x_scale, y_scale, ax, bx, ay, by));
    if (!path) return;
    PathNode node;
    node.path = std::move(*path);
    node.fill = fill_color;
    builder.push_node(Node{std::move(node)});
}

}  // namespace tessivor_core
