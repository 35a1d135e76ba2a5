#include "render-raster/prepared_path.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "base/pool.hpp"

namespace tessivor_render_raster {

using tessivor_core::Point;

namespace {

// Items of a pass over a path's points that one task of the pool takes; paths
// of fewer points are prepared on the calling thread.
constexpr size_t PARALLEL_PIECE = size_t(1) << 15;

// Calls f(begin, end) for pieces covering [0, n), on the pool when n is
// large; an item stands for `points` points.
template <class F>
void for_pieces(size_t n, F&& f, size_t points = 1) {
    const size_t piece = std::max<size_t>(PARALLEL_PIECE / points, 1), pieces = (n + piece - 1) / piece;
    tessivor_core::pool::for_each(pieces, pieces > 1, [&](size_t k) { f(k * piece, std::min(n, (k + 1) * piece)); });
}

double distance(const Point& p, const Point& q) {
    return std::sqrt((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y));
}

}  // namespace

double stroke_reach(const RasterStroke& s) { return tessivor_core::stroke_reach(s.width, s.cap, s.join); }

double stroke_row_reach(const RasterStroke& s, const Transform& t) { return stroke_reach(s) * t.row_stretch(); }

namespace {

// Segments for a curve whose second differences reach `dd` device pixels
// (Wang's bound), so that the chords stay within `tolerance` of the curve.
size_t curve_segments(double dd, double factor) {
    constexpr double tolerance = 0.2;
    const double n = std::ceil(std::sqrt(factor * dd / tolerance));
    if (!(n >= 1)) return 1;
    return size_t(std::min(n, 1000.0));
}

double norm(double x, double y) { return std::sqrt(x * x + y * y); }

}  // namespace

FlatPath flatten(const tessivor_core::FloatPath& path, const Transform& t) {
    const Transform r = t.rounded();
    const double scale = r.frobenius();
    FlatPath out;
    out.points.reserve(path.points.size());
    size_t pi = 0;
    Point cur{};
    auto finish_subpath = [&](bool closed) {
        if (!out.subpaths.empty() && out.subpaths.back().end == 0) {
            auto& s = out.subpaths.back();
            s.end = out.points.size();
            s.closed = closed;
        }
    };
    auto point = [&](size_t i) { return Point{path.points[i].x, path.points[i].y}; };
    for (tessivor_core::Verb v : path.verbs) {
        switch (v) {
        case tessivor_core::Verb::Move:
            finish_subpath(false);
            cur = point(pi++);
            out.subpaths.push_back({out.points.size(), 0, false});
            out.points.push_back(cur);
            break;
        case tessivor_core::Verb::Line:
            cur = point(pi++);
            out.points.push_back(cur);
            break;
        case tessivor_core::Verb::Quad: {
            const Point p0 = cur, p1 = point(pi), p2 = point(pi + 1);
            pi += 2;
            const double dd = norm(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y) * scale;
            const size_t n = curve_segments(dd, 0.25);
            for (size_t i = 1; i < n; ++i) {
                const double s = double(i) / double(n), u = 1 - s;
                out.points.push_back({u * u * p0.x + 2 * u * s * p1.x + s * s * p2.x,
                                      u * u * p0.y + 2 * u * s * p1.y + s * s * p2.y});
            }
            out.points.push_back(p2);
            cur = p2;
            break;
        }
        case tessivor_core::Verb::Cubic: {
            const Point p0 = cur, p1 = point(pi), p2 = point(pi + 1), p3 = point(pi + 2);
            pi += 3;
            const double dd = std::max(norm(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                                       norm(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y)) *
                              scale;
            const size_t n = curve_segments(dd, 0.75);
            for (size_t i = 1; i < n; ++i) {
                const double s = double(i) / double(n), u = 1 - s;
                const double k0 = u * u * u, k1 = 3 * u * u * s, k2 = 3 * u * s * s, k3 = s * s * s;
                out.points.push_back({k0 * p0.x + k1 * p1.x + k2 * p2.x + k3 * p3.x,
                                      k0 * p0.y + k1 * p1.y + k2 * p2.y + k3 * p3.y});
            }
            out.points.push_back(p3);
            cur = p3;
            break;
        }
        case tessivor_core::Verb::Close:
            finish_subpath(true);
            if (!out.subpaths.empty()) cur = out.points[out.subpaths.back().begin];
            break;
        }
    }
    finish_subpath(false);
    for (const Point& p : out.points) {
        if (out.x1 < out.x0) {
            out.x0 = out.x1 = p.x;
            out.y0 = out.y1 = p.y;
        }
        out.x0 = std::min(out.x0, p.x), out.x1 = std::max(out.x1, p.x);
        out.y0 = std::min(out.y0, p.y), out.y1 = std::max(out.y1, p.y);
    }
    return out;
}

namespace {

// Segments per block of a prepared path.
constexpr size_t BLOCK = 64;

// The device rows a band keeps geometry for: its own rows, widened by `reach`
// device pixels (how far a stroke outline strays from its centre line).
struct RowWindow {
    double lo, hi;
    bool near(double ya, double yb) const { return std::min(ya, yb) <= hi && std::max(ya, yb) >= lo; }
};

RowWindow window_for(uint32_t y0, uint32_t rows, double reach) {
    const double pad = reach + BAND_PAD;
    return {double(y0) - pad, double(y0) + double(rows) + pad};
}

size_t segment_count(const FlatPath::Subpath& s) {
    const size_t n = s.end - s.begin;
    return n < 2 ? 0 : s.closed ? n : n - 1;
}

// Appends the polyline with points closer than the stroker's merge distance
// merged, as the stroker itself would merge them; false when nothing is left
// of it but a point.
bool append_merged(FlatPath& out, const Point* src, size_t count, bool closed) {
    const size_t begin = out.points.size();
    // When no point is within the merge distance of the one before it, every
    // point is kept: checked on the pool first, as a long polyline's points
    // almost always are apart.
    std::atomic<bool> apart = count > PARALLEL_PIECE;
    if (apart)
        for_pieces(count - 1, [&](size_t i0, size_t i1) {
            for (size_t i = i0; i < i1 && apart.load(std::memory_order_relaxed); ++i)
                if (!(distance(src[i], src[i + 1]) > MERGE_DISTANCE)) apart = false;
        });
    if (apart) {
        out.points.insert(out.points.end(), src, src + count);
    } else {
        for (size_t i = 0; i < count; ++i)
            if (out.points.size() == begin || distance(out.points.back(), src[i]) > MERGE_DISTANCE)
                out.points.push_back(src[i]);
    }
    if (closed)
        while (out.points.size() > begin + 1 && distance(out.points.back(), out.points[begin]) <= MERGE_DISTANCE)
            out.points.pop_back();
    if (out.points.size() - begin < 2) {
        out.points.resize(begin);
        return false;
    }
    out.subpaths.push_back({begin, out.points.size(), closed});
    return true;
}

// A dash of zero length at p, drawn across `direction`: a piece so short that
// only its two caps show (a dot for round caps, a square for square caps).
// Nothing without a direction.
void append_dot(FlatPath& out, Point p, Point direction, float width) {
    const double length = std::hypot(direction.x, direction.y);
    // Long enough for the stroker to keep both ends apart, short against the pen.
    const double half = std::max(std::abs(double(width)) * 1e-4, MERGE_DISTANCE * 1e3) / 2;
    if (!(length > 0) || !std::isfinite(length) || !std::isfinite(half)) return;
    const Point step{direction.x / length * half, direction.y / length * half};
    const Point piece[] = {{p.x - step.x, p.y - step.y}, {p.x + step.x, p.y + step.y}};
    append_merged(out, piece, 2, false);
}

// Calls emit(points, count, direction) for every "on" piece of the dash
// pattern along a polyline, with the direction of the segment the piece ends
// on (what a piece of zero length is drawn across); the pattern starts afresh
// on every subpath.
template <class Emit>
void dash_polyline(const Point* p, size_t n, bool closed, const std::vector<float>& dash, double offset,
                   std::vector<Point>& piece, Emit&& emit) {
    if (n == 0) return;
    size_t idx = 0;
    double left = dash[0];
    // Where the pattern stands `offset` along: within the period, then entry by entry.
    double period = 0;
    for (float v : dash) period += double(v);
    double phase = offset > 0 ? std::fmod(offset, period) : 0;
    while (phase > 0 && !(phase < left)) {
        phase -= left;
        idx = (idx + 1) % dash.size();
        left = dash[idx];
    }
    if (phase > 0) left -= phase;
    bool on = idx % 2 == 0;
    piece.assign(1, p[0]);
    const size_t segs = closed ? n : n - 1;
    for (size_t s = 0; s < segs; ++s) {
        const Point a = p[s], b = p[(s + 1) % n];
        const double len = distance(a, b);
        double pos = 0;
        while (len - pos > left) {
            pos += left;
            const double k = pos / len;
            const Point r{a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k};
            if (on) {
                piece.push_back(r);
                if (piece.size() >= 2) emit(piece.data(), piece.size(), Point{b.x - a.x, b.y - a.y});
                piece.clear();
            } else {
                piece.assign(1, r);
            }
            idx = (idx + 1) % dash.size();
            left = dash[idx];
            on = idx % 2 == 0;
        }
        left -= len - pos;
        if (on) piece.push_back(b);
    }
    if (on && piece.size() >= 2 && segs > 0) {
        const Point a = p[(segs - 1) % n], b = p[segs % n];
        emit(piece.data(), piece.size(), Point{b.x - a.x, b.y - a.y});
    }
}

PreparedPath make_prepared(FlatPath lines, const Transform& r, double reach) {
    PreparedPath p;
    p.lines = std::move(lines);
    p.transform = r;
    p.reach = reach;
    p.rows.resize(p.lines.points.size());
    for_pieces(p.rows.size(), [&](size_t i0, size_t i1) {
        for (size_t i = i0; i < i1; ++i) p.rows[i] = p.lines.points[i].x * r.b + p.lines.points[i].y * r.d + r.f;
    });
    for (const auto& s : p.lines.subpaths) {
        const size_t first = p.blocks.size();
        p.first_block.push_back(first);
        const size_t n = s.end - s.begin, segs = segment_count(s);
        p.blocks.resize(first + (segs + BLOCK - 1) / BLOCK);
        for_pieces(p.blocks.size() - first, [&](size_t b0, size_t b1) {
            for (size_t b = b0; b < b1; ++b) {
                double lo = INFINITY, hi = -INFINITY;
                for (size_t i = b * BLOCK, i1 = std::min(i + BLOCK, segs); i <= i1; ++i) {
                    const double y = p.rows[s.begin + i % n];
                    lo = std::fmin(lo, y), hi = std::fmax(hi, y);
                }
                p.blocks[first + b] = {lo, hi};
            }
        }, BLOCK);
    }
    p.first_block.push_back(p.blocks.size());
    return p;
}

// Calls f(i) in increasing order for every segment i of subpath k that comes
// near the window.
template <class F>
void for_near_segments(const PreparedPath& p, size_t k, const RowWindow& w, F&& f) {
    const auto& s = p.lines.subpaths[k];
    const size_t n = s.end - s.begin, segs = segment_count(s);
    for (size_t b = p.first_block[k]; b < p.first_block[k + 1]; ++b) {
        if (!w.near(p.blocks[b].lo, p.blocks[b].hi)) continue;
        const size_t i0 = (b - p.first_block[k]) * BLOCK, i1 = std::min(i0 + BLOCK, segs);
        for (size_t i = i0; i < i1; ++i)
            if (w.near(p.rows[s.begin + i], p.rows[s.begin + (i + 1) % n])) f(i);
    }
}

}  // namespace

// Runs of segments off the window's rows are replaced by their chord: such a
// run lies wholly above or wholly below the rows, so does its chord, and
// neither puts a cell on the band's rows.
void add_fill_geometry(agg::path_storage& out, const PreparedPath& p, uint32_t y0, uint32_t rows) {
    const RowWindow w = window_for(y0, rows, 0);
    for (size_t k = 0; k < p.lines.subpaths.size(); ++k) {
        const auto& s = p.lines.subpaths[k];
        const Point* pts = p.lines.points.data() + s.begin;
        const size_t n = s.end - s.begin;
        bool started = false;
        size_t last = 0;
        for_near_segments(p, k, w, [&](size_t i) {
            if (!started) {
                out.move_to(pts[0].x, pts[0].y);
                started = true;
            }
            if (i != last) out.line_to(pts[i].x, pts[i].y);
            last = i;
            if (i + 1 < n) {
                out.line_to(pts[i + 1].x, pts[i + 1].y);
                last = i + 1;
            }
        });
        if (started) out.close_polygon();
    }
}

// A segment is kept when it or a neighbour comes near the rows, so every join on the rows sees its true neighbours;
// each run of kept segments is stroked on its own, its new end caps lying off
// the rows.
void add_stroke_geometry(agg::path_storage& out, const PreparedPath& p, uint32_t y0, uint32_t rows,
                         std::vector<size_t>& kept) {
    const RowWindow w = window_for(y0, rows, p.reach);
    for (size_t k = 0; k < p.lines.subpaths.size(); ++k) {
        const auto& s = p.lines.subpaths[k];
        const Point* pts = p.lines.points.data() + s.begin;
        const size_t n = s.end - s.begin, segs = segment_count(s);
        // The segments come in order, so the kept ones stay sorted as they
        // are added; a closed subpath's neighbours across its seam go on
        // the ends afterwards.
        kept.clear();
        bool seam_first = false, seam_last = false;
        auto keep = [&](size_t i) {
            if (kept.empty() || i > kept.back()) kept.push_back(i);
        };
        for_near_segments(p, k, w, [&](size_t i) {
            if (i > 0)
                keep(i - 1);
            else if (s.closed)
                seam_last = true;
            keep(i);
            if (i + 1 < segs)
                keep(i + 1);
            else if (s.closed)
                seam_first = true;
        });
        if (kept.empty()) continue;
        if (seam_first && kept.front() != 0) kept.insert(kept.begin(), 0);
        if (seam_last && kept.back() != segs - 1) kept.push_back(segs - 1);
        if (kept.size() == segs) {
            out.move_to(pts[0].x, pts[0].y);
            for (size_t i = 1; i < n; ++i) out.line_to(pts[i].x, pts[i].y);
            if (s.closed) out.close_polygon();
            continue;
        }
        // Runs of consecutive segments; on a closed subpath a run through the
        // last segment continues into the first.
        size_t start = 0;
        if (s.closed && kept.front() == 0 && kept.back() == segs - 1) {
            start = kept.size() - 1;
            while (start > 0 && kept[start - 1] == kept[start] - 1) --start;
        }
        bool open = false;
        size_t prev = 0;
        for (size_t j = 0; j < kept.size(); ++j) {
            const size_t i = kept[(start + j) % kept.size()];
            if (!open || i != (prev + 1) % segs) out.move_to(pts[i].x, pts[i].y);
            const Point& q = pts[(i + 1) % n];
            out.line_to(q.x, q.y);
            open = true;
            prev = i;
        }
    }
}

PreparedPath prepare_fill(const FlatPath& path, const Transform& t) {
    FlatPath lines = path;
    for (auto& s : lines.subpaths) s.closed = true;  // a fill closes every subpath
    return make_prepared(std::move(lines), t.rounded(), 0);
}

PreparedPath prepare_stroke(const FlatPath& path, const RasterStroke& stroke, const Transform& t,
                            std::span<const double> offsets) {
    const Transform r = t.rounded();
    const bool dots = tessivor_core::zero_length_draws(stroke.cap);
    FlatPath lines;
    std::vector<Point> piece;
    for (size_t k = 0; k < path.subpaths.size(); ++k) {
        const auto& s = path.subpaths[k];
        const Point* pts = path.points.data() + s.begin;
        const size_t n = s.end - s.begin;
        if (stroke.dash.empty()) {
            append_merged(lines, pts, n, s.closed);
            continue;
        }
        const double offset = k < offsets.size() ? offsets[k] : 0.0;
        dash_polyline(pts, n, s.closed, stroke.dash, offset, piece, [&](const Point* q, size_t m, Point direction) {
            if (append_merged(lines, q, m, false) || !dots) return;
            append_dot(lines, q[m - 1], direction, stroke.width);
        });
    }
    return make_prepared(std::move(lines), r, stroke_row_reach(stroke, r));
}

}  // namespace tessivor_render_raster
