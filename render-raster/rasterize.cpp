#include "render-raster/rasterize.hpp"

#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_path_storage.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_scanline_u.h>
#include <agg_trans_affine.h>

#include <algorithm>
#include <cmath>

namespace tessivor_render_raster {

using tessivor_core::FillRule;
using tessivor_core::LineCap;
using tessivor_core::LineJoin;

namespace {

// AGG drops cells silently beyond its block limit (4M cells by default); lift
// it so that a busy path is drawn whole or fails loudly for lack of memory.
constexpr unsigned CELL_BLOCK_LIMIT = 1u << 20;

// Device coordinates beyond this are refused: the rasteriser's clipper would
// overflow on them.
constexpr double MAX_DEVICE_COORD = 1e12;

// Rows of margin around a band within which geometry is kept (beyond the
// stroke's own reach).
constexpr double BAND_PAD = 4.0;

// The rasteriser's longest safe horizontal run per line (AGG splits longer
// lines but then also draws them whole).
constexpr double MAX_LINE_DX = 8192.0;

// Most dashes per stroke; a finer pattern strokes solid.
constexpr double MAX_DASHES = 1e6;

// Largest raster side the rasteriser's 24.8 fixed-point coordinates hold.
constexpr double MAX_RASTER_SIDE = double(1 << 22);

double distance(const PointD& p, const PointD& q) { return std::sqrt((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y)); }

// The vertex distance below which AGG's stroker merges points.
constexpr double MERGE_DISTANCE = 1e-14;

agg::trans_affine to_agg(const Transform& t) { return agg::trans_affine(t.a, t.b, t.c, t.d, t.e, t.f); }

}  // namespace

struct Painter {
    agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip_dbl> ras{CELL_BLOCK_LIMIT};
    agg::scanline32_u8 sl;  // 32-bit span coordinates: rasters may be wider than 32767 px
    agg::path_storage storage;
    std::vector<size_t> kept;
};

std::unique_ptr<Painter, void (*)(Painter*)> make_painter() {
    return {new Painter(), [](Painter* p) { delete p; }};
}

Paint Paint::of(tessivor_core::Color c) {
    Paint p;
    p.rgba[0] = uint8_t(div255(uint32_t(c.r) * c.a));
    p.rgba[1] = uint8_t(div255(uint32_t(c.g) * c.a));
    p.rgba[2] = uint8_t(div255(uint32_t(c.b) * c.a));
    p.rgba[3] = c.a;
    return p;
}

// ---------------------------------------------------------------- flattening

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

FlatPath flatten(const RasterPath& path, const Transform& t) {
    const Transform r = t.rounded();
    const double scale = std::sqrt(r.a * r.a + r.b * r.b + r.c * r.c + r.d * r.d);
    FlatPath out;
    out.points.reserve(path.points.size());
    size_t pi = 0;
    PointD cur{};
    auto finish_subpath = [&](bool closed) {
        if (!out.subpaths.empty() && out.subpaths.back().end == 0) {
            auto& s = out.subpaths.back();
            s.end = out.points.size();
            s.closed = closed;
        }
    };
    auto point = [&](size_t i) { return PointD{path.points[i].x, path.points[i].y}; };
    for (Verb v : path.verbs) {
        switch (v) {
        case Verb::Move:
            finish_subpath(false);
            cur = point(pi++);
            out.subpaths.push_back({out.points.size(), 0, false});
            out.points.push_back(cur);
            break;
        case Verb::Line:
            cur = point(pi++);
            out.points.push_back(cur);
            break;
        case Verb::Quad: {
            const PointD p0 = cur, p1 = point(pi), p2 = point(pi + 1);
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
        case Verb::Cubic: {
            const PointD p0 = cur, p1 = point(pi), p2 = point(pi + 1), p3 = point(pi + 2);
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
        case Verb::Close:
            finish_subpath(true);
            if (!out.subpaths.empty()) cur = out.points[out.subpaths.back().begin];
            break;
        }
    }
    finish_subpath(false);
    for (const PointD& p : out.points) {
        if (out.x1 < out.x0) {
            out.x0 = out.x1 = p.x;
            out.y0 = out.y1 = p.y;
        }
        out.x0 = std::min(out.x0, p.x), out.x1 = std::max(out.x1, p.x);
        out.y0 = std::min(out.y0, p.y), out.y1 = std::max(out.y1, p.y);
    }
    return out;
}

// ---------------------------------------------------------------- band culling

namespace {

// Segments per block of a prepared path.
constexpr size_t BLOCK = 64;

// The device rows a band keeps geometry for: its own rows, widened by `reach`
// device pixels (how far a stroke outline strays from its centre line).
struct RowWindow {
    double lo, hi;
    bool near(double ya, double yb) const { return std::min(ya, yb) <= hi && std::max(ya, yb) >= lo; }
};

RowWindow window_for(const Target& target, double reach) {
    const double pad = reach + BAND_PAD;
    return {double(target.y0) - pad, double(target.y0) + double(target.rows) + pad};
}

size_t segment_count(const FlatPath::Subpath& s) {
    const size_t n = s.end - s.begin;
    return n < 2 ? 0 : s.closed ? n : n - 1;
}

// Appends the polyline with points closer than the stroker's merge distance
// merged, as the stroker itself would merge them.
void append_merged(FlatPath& out, const PointD* src, size_t count, bool closed) {
    const size_t begin = out.points.size();
    for (size_t i = 0; i < count; ++i)
        if (out.points.size() == begin || distance(out.points.back(), src[i]) > MERGE_DISTANCE)
            out.points.push_back(src[i]);
    if (closed)
        while (out.points.size() > begin + 1 && distance(out.points.back(), out.points[begin]) <= MERGE_DISTANCE)
            out.points.pop_back();
    if (out.points.size() - begin < 2) {
        out.points.resize(begin);
        return;
    }
    out.subpaths.push_back({begin, out.points.size(), closed});
}

// Calls emit(points, count) for every "on" piece of the dash pattern along a
// polyline; the pattern starts afresh on every subpath.
template <class Emit>
void dash_polyline(const PointD* p, size_t n, bool closed, const std::vector<float>& dash, std::vector<PointD>& piece,
                   Emit&& emit) {
    if (n == 0) return;
    size_t idx = 0;
    double left = dash[0];
    bool on = true;
    piece.assign(1, p[0]);
    const size_t segs = closed ? n : n - 1;
    for (size_t s = 0; s < segs; ++s) {
        const PointD a = p[s], b = p[(s + 1) % n];
        const double len = distance(a, b);
        double pos = 0;
        while (len - pos > left) {
            pos += left;
            const double k = pos / len;
            const PointD r{a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k};
            if (on) {
                piece.push_back(r);
                if (piece.size() >= 2) emit(piece.data(), piece.size());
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
    if (on && piece.size() >= 2) emit(piece.data(), piece.size());
}

PreparedPath make_prepared(FlatPath lines, const Transform& r, double reach) {
    PreparedPath p;
    p.lines = std::move(lines);
    p.transform = r;
    p.reach = reach;
    p.rows.resize(p.lines.points.size());
    for (size_t i = 0; i < p.rows.size(); ++i) p.rows[i] = p.lines.points[i].x * r.b + p.lines.points[i].y * r.d + r.f;
    for (const auto& s : p.lines.subpaths) {
        p.first_block.push_back(p.blocks.size());
        const size_t n = s.end - s.begin, segs = segment_count(s);
        for (size_t i0 = 0; i0 < segs; i0 += BLOCK) {
            double lo = INFINITY, hi = -INFINITY;
            for (size_t i = i0, i1 = std::min(i0 + BLOCK, segs); i <= i1; ++i) {
                const double y = p.rows[s.begin + i % n];
                lo = std::fmin(lo, y), hi = std::fmax(hi, y);
            }
            p.blocks.push_back({lo, hi});
        }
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

// Adds the band's share of a fill. Runs of segments off the window's rows are
// replaced by their chord: such a run lies wholly above or wholly below the
// rows, so does its chord, and neither puts a cell on the band's rows.
void add_fill_geometry(agg::path_storage& out, const PreparedPath& p, const RowWindow& w) {
    for (size_t k = 0; k < p.lines.subpaths.size(); ++k) {
        const auto& s = p.lines.subpaths[k];
        const PointD* pts = p.lines.points.data() + s.begin;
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

// Adds the band's share of a stroke. A segment is kept when it or a neighbour
// comes near the rows, so every join on the rows sees its true neighbours;
// each run of kept segments is stroked on its own, its new end caps lying off
// the rows.
void add_stroke_geometry(agg::path_storage& out, const PreparedPath& p, const RowWindow& w,
                         std::vector<size_t>& kept) {
    for (size_t k = 0; k < p.lines.subpaths.size(); ++k) {
        const auto& s = p.lines.subpaths[k];
        const PointD* pts = p.lines.points.data() + s.begin;
        const size_t n = s.end - s.begin, segs = segment_count(s);
        kept.clear();
        for_near_segments(p, k, w, [&](size_t i) {
            if (i > 0)
                kept.push_back(i - 1);
            else if (s.closed)
                kept.push_back(segs - 1);
            kept.push_back(i);
            if (i + 1 < segs)
                kept.push_back(i + 1);
            else if (s.closed)
                kept.push_back(0);
        });
        if (kept.empty()) continue;
        std::sort(kept.begin(), kept.end());
        kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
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
            const PointD& q = pts[(i + 1) % n];
            out.line_to(q.x, q.y);
            open = true;
            prev = i;
        }
    }
}

// ---------------------------------------------------------------- rasterising

// The vertices that reach the rasteriser: refuses non-finite or huge device
// coordinates (the whole draw is then dropped), and on rasters wider than the
// rasteriser's safe line length splits long lines into shorter pieces.
template <class Source>
class DeviceVertices {
public:
    DeviceVertices(Source& src, double width)
        : src_(src), width_(std::min(width, MAX_RASTER_SIDE)), split_(width > MAX_LINE_DX) {}
    bool refused() const { return refused_; }
    void rewind(unsigned id) {
        src_.rewind(id);
        queue_.clear();
        next_ = 0;
    }
    unsigned vertex(double* x, double* y) {
        if (next_ < queue_.size()) {
            *x = queue_[next_].x, *y = queue_[next_].y;
            ++next_;
            return agg::path_cmd_line_to;
        }
        const unsigned cmd = src_.vertex(x, y);
        if (!agg::is_vertex(cmd)) return cmd;
        if (!(std::abs(*x) <= MAX_DEVICE_COORD && std::abs(*y) <= MAX_DEVICE_COORD)) {
            refused_ = true;
            *x = *y = 0;
        }
        const PointD from = last_;
        last_ = {*x, *y};
        if (split_ && agg::is_line_to(cmd) && std::abs(*x - from.x) > MAX_LINE_DX) {
            split(from, last_);
            *x = queue_[0].x, *y = queue_[0].y;
            next_ = 1;
        }
        return cmd;
    }

private:
    // Cuts the line where it enters and leaves the raster's columns and the
    // part across them into pieces of at most MAX_LINE_DX columns.
    void split(PointD a, PointD b) {
        queue_.clear();
        const double dx = b.x - a.x;
        auto at = [&](double t) { return PointD{a.x + dx * t, a.y + (b.y - a.y) * t}; };
        double t0 = (-1.0 - a.x) / dx, t1 = (width_ + 1.0 - a.x) / dx;
        if (t0 > t1) std::swap(t0, t1);
        t0 = std::clamp(t0, 0.0, 1.0), t1 = std::clamp(t1, 0.0, 1.0);
        if (t0 > 0) queue_.push_back(at(t0));
        const size_t pieces = size_t(std::ceil((t1 - t0) * std::abs(dx) / MAX_LINE_DX));
        for (size_t i = 1; i < pieces; ++i) queue_.push_back(at(t0 + (t1 - t0) * double(i) / double(pieces)));
        if (t1 < 1 && t1 > t0) queue_.push_back(at(t1));
        queue_.push_back(b);
    }

    Source& src_;
    double width_;
    bool split_;
    bool refused_ = false;
    PointD last_{};
    std::vector<PointD> queue_;
    size_t next_ = 0;
};

void begin(Painter& p, const Target& target, FillRule rule) {
    p.ras.reset();
    p.ras.clip_box(-1.0, -1.0, std::min(double(target.width), MAX_RASTER_SIDE) + 1.0,
                   std::min(double(target.height), MAX_RASTER_SIDE) + 1.0);
    p.ras.filling_rule(rule == FillRule::EvenOdd ? agg::fill_even_odd : agg::fill_non_zero);
}

// Feeds the stored local geometry through the transform (and the stroker) to
// the rasteriser; false when the device coordinates were refused.
template <class Source>
bool rasterize(Painter& p, const Target& target, Source& src) {
    DeviceVertices<Source> dev(src, double(target.width));
    p.ras.add_path(dev);
    return !dev.refused();
}

// Calls span(row_pixels, band_row, x, len, covers) for every covered run of
// the band's rows.
template <class Span>
void sweep(Painter& p, const Target& target, Span&& span) {
    auto& ras = p.ras;
    if (!ras.rewind_scanlines()) return;
    const int y_end = int(target.y0 + target.rows);
    const int first = std::max(int(target.y0), ras.min_y());
    if (first >= y_end || !ras.navigate_scanline(first)) return;
    p.sl.reset(ras.min_x(), ras.max_x());
    while (ras.sweep_scanline(p.sl)) {
        const int y = p.sl.y();
        if (y >= y_end) break;
        const size_t row = size_t(y - int(target.y0));
        auto it = p.sl.begin();
        for (unsigned k = p.sl.num_spans(); k > 0; --k, ++it) {
            int x = it->x;
            int len = it->len;
            const uint8_t* covers = it->covers;
            if (x < 0) {
                covers += -x;
                len += x;
                x = 0;
            }
            if (x + len > int(target.width)) len = int(target.width) - x;
            if (len > 0) span(row, x, len, covers);
        }
    }
}

void paint_spans(Painter& p, Target& target, const Paint& paint, const ClipMask* mask) {
    const bool opaque = paint.rgba[3] == 255;
    sweep(p, target, [&](size_t row, int x, int len, const uint8_t* covers) {
        uint8_t* px = target.pixels + (row * target.width + size_t(x)) * 4;
        const uint8_t* m = mask ? mask->data() + row * target.width + size_t(x) : nullptr;
        for (int i = 0; i < len; ++i, px += 4) {
            uint32_t k = covers[i];
            if (m) k = div255(k * m[i]);
            if (k == 0) continue;
            if (opaque && k == 255) {
                std::copy(paint.rgba, paint.rgba + 4, px);
                continue;
            }
            blend_pixel(px, paint.rgba, k);
        }
    });
}

// The stroke's reach beyond its centre line, in its own units: half the width,
// times the miter limit for miter joins (square caps and inner joins stay
// within 1.5 half widths).
double stroke_reach(const RasterStroke& s) {
    const double half = std::abs(double(s.width)) / 2;
    const double factor = s.join == LineJoin::Miter ? std::max(double(s.miter_limit), 1.5) : 1.5;
    return half * factor;
}

}  // namespace

PreparedPath prepare_fill(const FlatPath& path, const Transform& t) {
    FlatPath lines = path;
    for (auto& s : lines.subpaths) s.closed = true;  // a fill closes every subpath
    return make_prepared(std::move(lines), t.rounded(), 0);
}

PreparedPath prepare_stroke(const FlatPath& path, const RasterStroke& stroke, const Transform& t) {
    const Transform r = t.rounded();
    bool dashed = !stroke.dash.empty();
    if (dashed) {
        double pattern = 0, total = 0;
        for (float v : stroke.dash) pattern += v;
        for (const auto& s : path.subpaths) {
            for (size_t i = s.begin + 1; i < s.end; ++i) total += distance(path.points[i - 1], path.points[i]);
            if (s.closed && s.end > s.begin) total += distance(path.points[s.end - 1], path.points[s.begin]);
        }
        dashed = total / pattern <= MAX_DASHES;
    }
    FlatPath lines;
    std::vector<PointD> piece;
    for (const auto& s : path.subpaths) {
        const PointD* pts = path.points.data() + s.begin;
        const size_t n = s.end - s.begin;
        if (dashed)
            dash_polyline(pts, n, s.closed, stroke.dash, piece,
                          [&](const PointD* q, size_t m) { append_merged(lines, q, m, false); });
        else
            append_merged(lines, pts, n, s.closed);
    }
    return make_prepared(std::move(lines), r, stroke_reach(stroke) * norm(r.b, r.d));
}

void fill_prepared(Target& target, const PreparedPath& path, FillRule rule, const Paint& paint,
                   const ClipMask* mask) {
    const Transform& r = path.transform;
    if (!r.finite() || paint.rgba[3] == 0) return;
    Painter& p = *target.painter;
    p.storage.remove_all();
    add_fill_geometry(p.storage, path, window_for(target, 0));
    if (p.storage.total_vertices() == 0) return;
    begin(p, target, rule);
    agg::trans_affine m = to_agg(r);
    agg::conv_transform<agg::path_storage> src(p.storage, m);
    if (!rasterize(p, target, src)) return;
    paint_spans(p, target, paint, mask);
}

void stroke_prepared(Target& target, const PreparedPath& path, const RasterStroke& stroke, const Paint& paint,
                     const ClipMask* mask) {
    const Transform& r = path.transform;
    if (!r.finite() || paint.rgba[3] == 0 || !(stroke.width > 0) || !std::isfinite(stroke.width)) return;
    Painter& p = *target.painter;
    p.storage.remove_all();
    add_stroke_geometry(p.storage, path, window_for(target, path.reach), p.kept);
    if (p.storage.total_vertices() == 0) return;
    agg::conv_stroke<agg::path_storage> outline(p.storage);
    outline.width(double(stroke.width));
    outline.miter_limit(double(stroke.miter_limit));
    outline.line_cap(stroke.cap == LineCap::Round    ? agg::round_cap
                     : stroke.cap == LineCap::Square ? agg::square_cap
                                                     : agg::butt_cap);
    outline.line_join(stroke.join == LineJoin::Miter   ? agg::miter_join_revert
                      : stroke.join == LineJoin::Bevel ? agg::bevel_join
                                                       : agg::round_join);
    // Round joins and caps within 1/8 px; beyond 100 device px of half width the
    // tolerance grows with the width, so that a huge pen cannot explode into
    // millions of points per join.
    const double scale = std::sqrt(std::abs(r.a * r.d - r.b * r.c));
    outline.approximation_scale(std::clamp(std::min(scale, 200.0 / double(stroke.width)), 1e-3, 1e6));
    begin(p, target, FillRule::NonZero);
    agg::trans_affine m = to_agg(r);
    agg::conv_transform<agg::conv_stroke<agg::path_storage>> src(outline, m);
    if (!rasterize(p, target, src)) return;
    paint_spans(p, target, paint, mask);
}

void fill_path(Target& target, const FlatPath& path, FillRule rule, const Paint& paint, const Transform& t,
               const ClipMask* mask) {
    fill_prepared(target, prepare_fill(path, t), rule, paint, mask);
}

void stroke_path(Target& target, const FlatPath& path, const RasterStroke& stroke, const Paint& paint,
                 const Transform& t, const ClipMask* mask) {
    stroke_prepared(target, prepare_stroke(path, stroke, t), stroke, paint, mask);
}

void fill_mask(Target& target, const FlatPath& path, FillRule rule, const Transform& t, ClipMask& mask) {
    const PreparedPath prepared = prepare_fill(path, t);
    if (!prepared.transform.finite()) return;
    Painter& p = *target.painter;
    p.storage.remove_all();
    add_fill_geometry(p.storage, prepared, window_for(target, 0));
    if (p.storage.total_vertices() == 0) return;
    begin(p, target, rule);
    agg::trans_affine m = to_agg(prepared.transform);
    agg::conv_transform<agg::path_storage> src(p.storage, m);
    if (!rasterize(p, target, src)) return;
    sweep(p, target, [&](size_t row, int x, int len, const uint8_t* covers) {
        std::copy(covers, covers + len, mask.data() + row * target.width + size_t(x));
    });
}

void draw_raster(Target& target, const Raster& image, const Transform& t, const ClipMask* mask) {
    const Transform r = t.rounded();
    if (!r.finite() || image.width == 0 || image.height == 0) return;
    const double det = r.a * r.d - r.b * r.c;
    if (!std::isfinite(det) || det == 0) return;
    const double ia = r.d / det, ic = -r.c / det, ib = -r.b / det, id = r.a / det;
    if (!std::isfinite(ia) || !std::isfinite(ib) || !std::isfinite(ic) || !std::isfinite(id)) return;
    Painter& p = *target.painter;
    const double w = image.width, h = image.height;
    p.storage.remove_all();
    p.storage.move_to(0, 0);
    p.storage.line_to(w, 0);
    p.storage.line_to(w, h);
    p.storage.line_to(0, h);
    p.storage.close_polygon();
    begin(p, target, FillRule::NonZero);
    agg::trans_affine m = to_agg(r);
    agg::conv_transform<agg::path_storage> src(p.storage, m);
    if (!rasterize(p, target, src)) return;
    const int64_t max_u = int64_t(image.width) - 1, max_v = int64_t(image.height) - 1;
    sweep(p, target, [&](size_t row, int x, int len, const uint8_t* covers) {
        uint8_t* px = target.pixels + (row * target.width + size_t(x)) * 4;
        const uint8_t* mk = mask ? mask->data() + row * target.width + size_t(x) : nullptr;
        const double dy = double(target.y0 + row) + 0.5 - r.f;
        for (int i = 0; i < len; ++i, px += 4) {
            uint32_t k = covers[i];
            if (mk) k = div255(k * mk[i]);
            if (k == 0) continue;
            const double dx = double(x + i) + 0.5 - r.e;
            const double u = std::floor(ia * dx + ic * dy), v = std::floor(ib * dx + id * dy);
            const int64_t iu = u < 0 ? 0 : u > double(max_u) ? max_u : int64_t(u);
            const int64_t iv = v < 0 ? 0 : v > double(max_v) ? max_v : int64_t(v);
            blend_pixel(px, image.pixels.data() + (size_t(iv) * image.width + size_t(iu)) * 4, k);
        }
    });
}

}  // namespace tessivor_render_raster
