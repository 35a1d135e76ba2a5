#include "plot/line_band.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "plot/scale.hpp"

namespace tessivor_core {

namespace {

// The simplification of one run, fed a point at a time: each kept point goes
// to `keep` as soon as it is known, so a long run needs no buffer of its own.
//
// The run is cut into stretches. A stretch starts at the last kept point, the
// anchor; its direction is set by the first point farther than the threshold
// from the anchor (points before it lie within the threshold of the anchor).
// The stretch goes on while the largest distances of its points from the line
// of that direction, one on each side, add up to at most the threshold. When
// it ends, the point before the one that ended it is kept, and before it the
// points reaching farthest ahead of and behind the anchor along the direction,
// in the order they came, when they lie more than the threshold beyond what
// the line from the anchor to that point covers. So no excursion along the
// direction is lost (a spike that set the direction itself, a line that
// doubles back): every point of a stretch lies within the threshold of the
// drawn lines, or within sqrt(2) times it when an extreme was close enough to
// be dropped.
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
            if (!(dist2(q, anchor_) <= tau2_)) set_dir(q);
            prev_ = q;
            return;
        }
        const Point d{q.x - anchor_.x, q.y - anchor_.y};
        // The signed distance from the direction's line raises the largest
        // distance of its own side only (a NaN raises neither). Dense noisy
        // data makes every test on a point a coin toss: they are written
        // without branches.
        const double h = (dir_.x * d.y - dir_.y * d.x) * inv_len_;
        m_pos_ = std::max(m_pos_, h);
        m_neg_ = std::max(m_neg_, -h);
        if (m_pos_ + m_neg_ > threshold_) {
            end_stretch();
            if (dist2(q, anchor_) > tau2_)
                set_dir(q);
            else
                has_dir_ = false;
        } else {
            const double dot = dir_.x * d.x + dir_.y * d.y;
            ahead_.take_if(dot > ahead_.dot, q, dot, count_);
            behind_.take_if(dot < behind_.dot, q, dot, count_);
            prev_dot_ = dot;
        }
        prev_ = q;
    }

    // Ends the run: its last point is kept unless it is the last one kept.
    void finish() {
        if (count_ == 0) return;
        if (has_dir_) keep_extremes();
        if (!(prev_ == last_)) emit(prev_);
    }

private:
    // A point of the stretch with its projection on the direction (times |D|)
    // and its place in the run.
    struct Extreme {
        Point p;
        double dot = 0;
        size_t at = 0;
        void take_if(bool c, Point q, double q_dot, size_t q_at) {
            const uint64_t m = -uint64_t{c};
            p.x = pick(m, q.x, p.x);
            p.y = pick(m, q.y, p.y);
            dot = pick(m, q_dot, dot);
            at = (q_at & m) | (at & ~m);
        }
        // a where the mask m is all ones, b where it is zero: a select that
        // the compiler cannot turn back into a branch.
        static double pick(uint64_t m, double a, double b) {
            return std::bit_cast<double>((std::bit_cast<uint64_t>(a) & m) | (std::bit_cast<uint64_t>(b) & ~m));
        }
    };

    static double dist2(Point a, Point b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

    // Starts the stretch's direction from the anchor to `to`.
    void set_dir(Point to) {
        dir_ = Point{to.x - anchor_.x, to.y - anchor_.y};
        dir2_ = dir_.x * dir_.x + dir_.y * dir_.y;
        inv_len_ = 1 / std::sqrt(dir2_);
        reach_tol_ = threshold_ * std::sqrt(dir2_);
        has_dir_ = true;
        m_pos_ = m_neg_ = 0;
        ahead_ = {to, dir2_, count_};
        behind_ = {anchor_, 0, 0};
        prev_dot_ = dir2_;
    }

    // Keeps the extremes of the stretch that lie more than the threshold
    // beyond the span [min(0, prev), max(0, prev)] along the direction, which
    // the line from the anchor to prev covers.
    void keep_extremes() {
        // Written as "not within" so that a NaN threshold keeps every extreme.
        const double hi = std::max(prev_dot_, 0.0), lo = std::min(prev_dot_, 0.0);
        const bool ahead = ahead_.dot > hi && !(ahead_.dot - hi <= reach_tol_);
        const bool behind = behind_.dot < lo && !(lo - behind_.dot <= reach_tol_);
        if (ahead && behind && behind_.at < ahead_.at) {
            emit(behind_.p);
            emit(ahead_.p);
        } else {
            if (ahead) emit(ahead_.p);
            if (behind) emit(behind_.p);
        }
    }

    // Ends the stretch at prev, which becomes the anchor of the next one.
    void end_stretch() {
        keep_extremes();
        emit(prev_);
        anchor_ = prev_;
    }

    void emit(Point p) {
        keep_(p);
        last_ = p;
    }

    double threshold_, tau2_;
    Keep keep_;
    size_t count_ = 0;
    Point anchor_{}, prev_{}, last_{};
    // The stretch's direction D, |D|^2, 1/|D|, and the threshold times |D|,
    // which compares with distances along D scaled as projections are.
    Point dir_{};
    double dir2_ = 0, inv_len_ = 0, reach_tol_ = 0;
    bool has_dir_ = false;
    // The largest distances from the direction's line on each side.
    double m_pos_ = 0, m_neg_ = 0;
    Extreme ahead_, behind_;
    double prev_dot_ = 0;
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
