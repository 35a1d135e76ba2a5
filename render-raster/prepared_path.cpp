#include "render-raster/prepared_path.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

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

// distance(p, q) > MERGE_DISTANCE, with the square root taken only near it.
bool kept_apart(const Point& p, const Point& q) {
    const double squared = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
    constexpr double merge_squared = MERGE_DISTANCE * MERGE_DISTANCE;
    if (squared > 2 * merge_squared) return true;
    if (squared < merge_squared / 2) return false;
    return std::sqrt(squared) > MERGE_DISTANCE;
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

constexpr size_t BLOCK = BandGeometry::BLOCK;

constexpr unsigned CLOSE_CMD = unsigned(agg::path_cmd_end_poly) | unsigned(agg::path_flags_close);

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
std::optional<PreparedPath::Segment> dot(Point p, Point direction, float width) {
    const double length = std::hypot(direction.x, direction.y);
    // Long enough for the stroker to keep both ends apart, short against the pen.
    const double half = std::max(std::abs(double(width)) * 1e-4, MERGE_DISTANCE * 1e3) / 2;
    if (!(length > 0) || !std::isfinite(length) || !std::isfinite(half)) return std::nullopt;
    const Point step{direction.x / length * half, direction.y / length * half};
    const PreparedPath::Segment piece{{p.x - step.x, p.y - step.y}, {p.x + step.x, p.y + step.y}};
    if (!(distance(piece.a, piece.b) > MERGE_DISTANCE)) return std::nullopt;
    return piece;
}

// Calls emit(points, count, direction) for every "on" piece of the dash
// pattern along a polyline, with the direction of the segment the piece ends
// on (what a piece of zero length is drawn across); the pattern starts afresh
// on every subpath. seen(a, b, length) gives the stretch [lo, hi] along the
// segment from a to b (of that length) where a pen along it can be seen: a
// piece that begins and ends on the segment outside it is not made, the
// pattern only counted there.
template <class Seen, class Emit>
void dash_polyline(const Point* p, size_t n, bool closed, const std::vector<float>& dash, double offset,
                   std::vector<Point>& piece, Seen&& seen, Emit&& emit) {
    if (n == 0) return;
    size_t idx = 0;
    double left = dash[0];
    const auto next_entry = [&] {
        if (++idx == dash.size()) idx = 0;
        left = dash[idx];
    };
    // Where the pattern stands `offset` along: within the period, then entry by entry.
    double period = 0;
    for (float v : dash) period += double(v);
    double phase = offset > 0 ? std::fmod(offset, period) : 0;
    while (phase > 0 && !(phase < left)) {
        phase -= left;
        next_entry();
    }
    if (phase > 0) left -= phase;
    bool on = idx % 2 == 0;
    piece.assign(1, p[0]);
    const size_t segs = closed ? n : n - 1;
    for (size_t s = 0; s < segs; ++s) {
        const Point a = p[s], b = p[(s + 1) % n];
        const double len = distance(a, b);
        const auto at = [&](double pos) {
            const double k = pos / len;
            return Point{a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k};
        };
        std::optional<std::pair<double, double>> visible;  // asked for when first needed
        double pos = 0;
        bool began_here = false;  // the pieces on from here began on this segment
        double begun = 0;         // where the last of them began
        while (len - pos > left) {
            pos += left;
            if (on && began_here) {
                // A piece of this segment alone, made where it can be seen.
                if (!visible) visible = seen(a, b, len);
                if (begun <= visible->second && pos >= visible->first) {
                    const Point two[] = {at(begun), at(pos)};
                    emit(two, 2, Point{b.x - a.x, b.y - a.y});
                }
            } else if (on) {
                // A piece from the segments before.
                piece.push_back(at(pos));
                if (piece.size() >= 2) emit(piece.data(), piece.size(), Point{b.x - a.x, b.y - a.y});
                piece.clear();
            } else {
                began_here = true, begun = pos;
            }
            next_entry();
            on = idx % 2 == 0;
        }
        left -= len - pos;
        if (on) {
            if (began_here) piece.assign(1, at(begun));
            piece.push_back(b);
        }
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
    // The blocks of every subpath, counted first so that a path of many
    // short subpaths (a dashed stroke) is not grown subpath by subpath.
    p.first_block.resize(p.lines.subpaths.size() + 1);
    size_t count = 0;
    for (size_t k = 0; k < p.lines.subpaths.size(); ++k) {
        p.first_block[k] = count;
        count += (segment_count(p.lines.subpaths[k]) + BLOCK - 1) / BLOCK;
    }
    p.first_block.back() = count;
    p.blocks.resize(count);
    for (size_t k = 0; k < p.lines.subpaths.size(); ++k) {
        const auto& s = p.lines.subpaths[k];
        const size_t n = s.end - s.begin, segs = segment_count(s), first = p.first_block[k];
        const auto rows_of = [&](size_t b0, size_t b1) {
            for (size_t b = b0; b < b1; ++b) {
                double lo = INFINITY, hi = -INFINITY;
                for (size_t i = b * BLOCK, i1 = std::min(i + BLOCK, segs); i <= i1; ++i) {
                    const double y = p.rows[s.begin + i % n];
                    lo = std::fmin(lo, y), hi = std::fmax(hi, y);
                }
                p.blocks[first + b] = {lo, hi};
            }
        };
        const size_t blocks = p.first_block[k + 1] - first;
        if (blocks == 1)
            rows_of(0, 1);
        else
            for_pieces(blocks, rows_of, BLOCK);
    }
    const size_t subpaths = p.lines.subpaths.size();
    p.runs.resize((subpaths + PreparedPath::SUBPATH_RUN - 1) / PreparedPath::SUBPATH_RUN);
    for (size_t r = 0; r < p.runs.size(); ++r) {
        double lo = INFINITY, hi = -INFINITY;
        const size_t b1 = p.first_block[std::min((r + 1) * PreparedPath::SUBPATH_RUN, subpaths)];
        for (size_t b = p.first_block[r * PreparedPath::SUBPATH_RUN]; b < b1; ++b)
            lo = std::fmin(lo, p.blocks[b].lo), hi = std::fmax(hi, p.blocks[b].hi);
        p.runs[r] = {lo, hi};
    }
    return p;
}

}  // namespace

BandGeometry::BandGeometry(const PreparedPath& p, Kind kind, uint32_t y0, uint32_t rows, std::vector<Piece>* record)
    : p_(p), kind_(kind), all_(false), record_(record) {
    const RowWindow w = window_for(y0, rows, kind == Kind::Stroke ? p.reach : 0);
    lo_ = w.lo, hi_ = w.hi;
}

BandGeometry::BandGeometry(const PreparedPath& p, Kind kind, std::vector<Piece>* record)
    : p_(p), kind_(kind), all_(true), record_(record) {}

void BandGeometry::push(size_t i, unsigned cmd) {
    const tessivor_core::Point& q = pts_[i];
    queue_[queued_++] = {q.x, q.y, cmd};
    if (!recording_) return;
    const size_t at = size_t(pts_ - p_.lines.points.data()) + i;
    std::vector<Piece>& r = *record_;
    if (cmd == agg::path_cmd_line_to && !r.empty() && r.back().cmd != CLOSE_CMD &&
        r.back().first + r.back().count == at) {
        ++r.back().count;
    } else if (r.size() < MAX_PIECES) {
        r.push_back({at, 1, cmd});
    } else {
        recording_ = false;  // too many: the next pass picks the segments anew
    }
}

void BandGeometry::push_close() {
    queue_[queued_++] = {0, 0, CLOSE_CMD};
    if (!recording_) return;
    if (record_->size() < MAX_PIECES)
        record_->push_back({0, 0, CLOSE_CMD});
    else
        recording_ = false;
}

unsigned BandGeometry::replay(double* x, double* y) {
    const std::vector<Piece>& r = *record_;
    while (piece_ < r.size()) {
        const Piece& p = r[piece_];
        if (p.cmd == CLOSE_CMD) {
            ++piece_;
            *x = *y = 0;
            return CLOSE_CMD;
        }
        if (offset_ < p.count) {
            const tessivor_core::Point& q = p_.lines.points[p.first + offset_];
            *x = q.x, *y = q.y;
            return offset_++ == 0 ? p.cmd : unsigned(agg::path_cmd_line_to);
        }
        ++piece_, offset_ = 0;
    }
    *x = *y = 0;
    return agg::path_cmd_stop;
}

void BandGeometry::rewind(unsigned) {
    piece_ = offset_ = 0;
    dashes_ = false;
    part_ = bin_ = dash_ = bin_end_ = 0;
    queued_ = taken_ = 0;
    if (recorded_) return;  // replayed from the record
    recording_ = record_ != nullptr;
    if (recording_) record_->clear();
    segs_ = next_ = end_ = wrap_ = 0;
    close_ = open_ = false;
    k_ = size_t(-1);  // before the first subpath
}

bool BandGeometry::next_segment(size_t& i) {
    for (;;) {
        if (next_ >= end_) {
            if (wrap_ == 0) return false;
            next_ = 0, end_ = wrap_, wrap_ = 0;
            continue;
        }
        const size_t j = next_;
        const size_t b0 = j / BLOCK * BLOCK, b1 = std::min(b0 + BLOCK, segs_);
        if (!block_near(j)) {
            // No segment of the block is near; a stroke keeps its first and
            // last when their neighbours beyond it are, which only a block
            // near the rows holds.
            if (kind_ == Kind::Fill) {
                next_ = std::min(b1, end_);
                continue;
            }
            const bool by_before = j == b0 && (j > 0 ? block_near(j - 1) : closed_ && block_near(segs_ - 1));
            const bool by_after = j + 1 == b1 && (b1 < segs_ ? block_near(b1) : closed_ && block_near(0));
            if (!by_before && !by_after) {
                next_ = std::min(j + 1 < b1 ? b1 - 1 : b1, end_);
                continue;
            }
        }
        ++next_;
        if (kind_ == Kind::Fill ? near(j) : kept_in_order(j)) {
            i = j;
            return true;
        }
    }
}

bool BandGeometry::kept_in_order(size_t j) {
    // near(j - 1) and near(j) as the test of j - 1 left them
    const bool before = carried_ == j ? near_before_ : j > 0 ? near(j - 1) : closed_ && near(segs_ - 1);
    const bool here = carried_ == j ? near_here_ : near(j);
    const bool after = j + 1 < segs_ ? near(j + 1) : closed_ && near(0);
    carried_ = j + 1, near_before_ = here, near_here_ = after;
    return before || here || after;
}

bool BandGeometry::start_subpath() {
    constexpr size_t RUN = PreparedPath::SUBPATH_RUN;
    for (++k_; k_ < p_.lines.subpaths.size(); ++k_) {
        // A run of subpaths none of whose blocks comes near the rows gives
        // nothing: it is passed over whole.
        if (k_ % RUN == 0 && !all_ && !near_rows(p_.runs[k_ / RUN].lo, p_.runs[k_ / RUN].hi)) {
            k_ += RUN - 1;
            continue;
        }
        // So does a subpath of one block far from them (a dash, mostly):
        // none of its segments nor their neighbours is near.
        const size_t b0 = p_.first_block[k_];
        if (!all_ && p_.first_block[k_ + 1] == b0 + 1 && !near_rows(p_.blocks[b0].lo, p_.blocks[b0].hi)) continue;
        const auto& s = p_.lines.subpaths[k_];
        pts_ = p_.lines.points.data() + s.begin;
        rows_ = p_.rows.data() + s.begin;
        blocks_ = p_.blocks.data() + p_.first_block[k_];
        closed_ = s.closed;
        n_ = s.end - s.begin;
        segs_ = segment_count(s);
        if (segs_ == 0) continue;
        open_ = false;
        last_ = 0;
        wrap_ = 0;
        carried_ = size_t(-1);
        next_ = 0, end_ = segs_;
        close_ = kind_ == Kind::Fill;
        if (kind_ == Kind::Stroke && !s.closed && segs_ == 1) {
            // A lone segment (a dash, mostly) is kept whole or not at all.
            next_ = end_;
            if (!near(0)) continue;
            push(0, agg::path_cmd_move_to);
            push(1, agg::path_cmd_line_to);
            open_ = true;
            return true;
        }
        if (kind_ == Kind::Stroke && s.closed) {
            // The last segment the stroke leaves out: none, and the subpath
            // is stroked whole and closed; or the run through the seam is
            // stroked first, from just after it.
            size_t g = segs_;
            while (g > 0 && kept(g - 1)) --g;
            if (g == 0) {
                close_ = true;
            } else if (g < segs_ && kept(0)) {
                next_ = g, end_ = segs_, wrap_ = g;
            }
        }
        return true;
    }
    return false;
}

size_t BandGeometry::next_dashes(PreparedPath::Segment* out, size_t most) {
    size_t n = 0;
    while (n < most && part_ < p_.segments.size()) {
        const PreparedPath::Segments& s = p_.segments[part_];
        if (dash_ == bin_end_) {
            while (bin_ < s.bins.size() && (s.first[bin_] == s.first[bin_ + 1] ||
                                            !(all_ || near_rows(s.bins[bin_].lo, s.bins[bin_].hi))))
                ++bin_;
            if (bin_ == s.bins.size()) {
                ++part_, bin_ = dash_ = bin_end_ = 0;
                continue;
            }
            dash_ = s.first[bin_], bin_end_ = s.first[bin_ + 1];
            // every dash of a bin within the rows is near them
            bin_within_ = all_ || (s.bins[bin_].lo >= lo_ && s.bins[bin_].hi <= hi_);
            ++bin_;
        }
        if (bin_within_) {
            const size_t take = std::min(most - n, bin_end_ - dash_);
            std::copy_n(s.dashes.data() + dash_, take, out + n);
            n += take, dash_ += take;
            continue;
        }
        const PreparedPath::Segment& d = s.dashes[dash_++];
        if (dash_near(d)) out[n++] = d;
    }
    return n;
}

bool BandGeometry::next_dash(Point& a, Point& b) {
    PreparedPath::Segment d;
    if (next_dashes(&d, 1) == 0) return false;
    a = d.a, b = d.b;
    return true;
}

unsigned BandGeometry::vertex(double* x, double* y) {
    if (!dashes_) {
        const unsigned cmd = line_vertex(x, y);
        if (!agg::is_stop(cmd)) return cmd;
        dashes_ = true;  // then the dashes of one segment, read anew on every pass
        queued_ = taken_ = 0;
    }
    if (taken_ < queued_) {
        const Vertex& v = queue_[taken_++];
        *x = v.x, *y = v.y;
        return v.cmd;
    }
    Point a, b;
    if (!next_dash(a, b)) {
        *x = *y = 0;
        return agg::path_cmd_stop;
    }
    queue_[0] = {b.x, b.y, agg::path_cmd_line_to};
    queued_ = 1, taken_ = 0;
    *x = a.x, *y = a.y;
    return agg::path_cmd_move_to;
}

unsigned BandGeometry::line_vertex(double* x, double* y) {
    if (recorded_) return replay(x, y);
    for (;;) {
        if (taken_ < queued_) {
            const Vertex& v = queue_[taken_++];
            *x = v.x, *y = v.y;
            return v.cmd;
        }
        queued_ = taken_ = 0;
        size_t i;
        if (k_ != size_t(-1) && k_ < p_.lines.subpaths.size() && next_segment(i)) {
            if (kind_ == Kind::Fill) {
                if (!open_) push(0, agg::path_cmd_move_to);
                if (!open_ ? i != 0 : i != last_) push(i, agg::path_cmd_line_to);
                open_ = true;
                last_ = i;
                if (i + 1 < n_) {
                    push(i + 1, agg::path_cmd_line_to);
                    last_ = i + 1;
                }
            } else {
                if (!open_ || i != (last_ + 1 < segs_ ? last_ + 1 : 0)) push(i, agg::path_cmd_move_to);
                // a subpath stroked whole is closed by its close
                if (i + 1 < n_)
                    push(i + 1, agg::path_cmd_line_to);
                else if (!close_)
                    push(0, agg::path_cmd_line_to);
                open_ = true;
                last_ = i;
            }
            continue;
        }
        if (k_ != size_t(-1) && k_ < p_.lines.subpaths.size() && open_ && close_) {
            open_ = false;
            push_close();
            continue;
        }
        if (!start_subpath()) {
            k_ = p_.lines.subpaths.size();
            recorded_ = recording_;  // a whole pass, recorded: the next ones replay it
            recording_ = false;
            *x = *y = 0;
            return agg::path_cmd_stop;
        }
    }
}

PreparedPath prepare_fill(const FlatPath& path, const Transform& t) {
    FlatPath lines = path;
    for (auto& s : lines.subpaths) s.closed = true;  // a fill closes every subpath
    return make_prepared(std::move(lines), t.rounded(), 0);
}

namespace {

// Dashes and points a part of a dashed stroke's subpaths is made of at
// most, about: the parts are dashed on the pool.
constexpr double DASH_PART = 8192;

// The subpaths [k0, k1) of a part, dashed.
struct DashedPart {
    size_t k0, k1;
    double dashes;  // about how many dashes it gets
    FlatPath lines;  // its dashes of more than one segment
    PreparedPath::Segments segments;
};

// Splits the subpaths into parts of about DASH_PART dashes and points.
std::vector<DashedPart> dash_parts(const FlatPath& path, const std::vector<float>& dash) {
    if (path.subpaths.size() < 2) return {{0, path.subpaths.size(), 0, {}, {}}};
    double period = 0;
    for (float v : dash) period += double(v);
    const double per_period = double(dash.size() + 1) / 2;
    std::vector<DashedPart> parts;
    double work = 0, dashes = 0;
    size_t k0 = 0;
    for (size_t k = 0; k < path.subpaths.size(); ++k) {
        const auto& s = path.subpaths[k];
        // Its length, within a factor of the square root of 2 above.
        const auto step = [&](size_t i, size_t j) {
            return std::abs(path.points[j].x - path.points[i].x) + std::abs(path.points[j].y - path.points[i].y);
        };
        double length = 0;
        for (size_t i = s.begin + 1; i < s.end; ++i) length += step(i - 1, i);
        if (s.closed && s.end - s.begin > 1) length += step(s.end - 1, s.begin);
        const double count = std::fmin(length / period * per_period, DASH_PART) + 1;
        work += count + double(s.end - s.begin), dashes += count;
        if (work >= DASH_PART || k + 1 == path.subpaths.size()) {
            parts.push_back({k0, k + 1, dashes, {}, {}});
            k0 = k + 1, work = dashes = 0;
        }
    }
    return parts;
}

// Bins a part has at most: beyond, they are made taller.
constexpr size_t MAX_BINS = 4096;

// Sorts the dashes into bins of the rows their top ends lie on (the order of
// each bin's dashes kept), and finds what each bin's dashes come to under r.
// A dash whose rows are not finite goes into the first bin; as before the
// sort, it comes near no rows.
void sort_into_bins(PreparedPath::Segments& s, const Transform& r) {
    const size_t n = s.dashes.size();
    std::vector<double> lo(n);
    double top = INFINITY, bottom = -INFINITY;  // of the finite tops
    for (size_t i = 0; i < n; ++i) {
        const PreparedPath::Segment& d = s.dashes[i];
        const double ya = d.a.x * r.b + d.a.y * r.d + r.f, yb = d.b.x * r.b + d.b.y * r.d + r.f;
        lo[i] = std::isnan(ya) ? yb : std::isnan(yb) || ya < yb ? ya : yb;  // as fmin
        if (std::isfinite(lo[i])) top = std::min(top, lo[i]), bottom = std::max(bottom, lo[i]);
    }
    size_t bins = 1;
    double height = PreparedPath::BIN_ROWS;
    if (top <= bottom && std::isfinite(bottom - top)) {
        height = std::fmax(height, (bottom - top) / double(MAX_BINS - 1));
        bins = std::min(size_t((bottom - top) / height) + 1, MAX_BINS);
    }
    std::vector<uint32_t> bin(n);
    s.first.assign(bins + 1, 0);
    s.bins.assign(bins, {INFINITY, -INFINITY, INFINITY, -INFINITY, 0});
    const double per_row = 1 / height;
    // The bounds, leaving out what is not a number (as fmin and fmax do).
    const auto lower = [](double bound, double v) { return v < bound ? v : bound; };
    const auto upper = [](double bound, double v) { return v > bound ? v : bound; };
    for (size_t i = 0; i < n; ++i) {
        bin[i] = bins > 1 && std::isfinite(lo[i]) ? uint32_t(std::min(bins - 1, size_t((lo[i] - top) * per_row))) : 0;
        ++s.first[bin[i] + 1];
        const PreparedPath::Segment& d = s.dashes[i];
        const double xa = d.a.x * r.a + d.a.y * r.c + r.e, ya = d.a.x * r.b + d.a.y * r.d + r.f;
        const double xb = d.b.x * r.a + d.b.y * r.c + r.e, yb = d.b.x * r.b + d.b.y * r.d + r.f;
        PreparedPath::Bin& b = s.bins[bin[i]];
        b.lo = lower(lower(b.lo, ya), yb), b.hi = upper(upper(b.hi, ya), yb);
        b.left = lower(lower(b.left, xa), xb), b.right = upper(upper(b.right, xa), xb);
        b.cells += std::abs(ya - yb) + std::abs(xa - xb) + 2;
    }
    for (size_t b = 0; b < bins; ++b) s.first[b + 1] += s.first[b];
    std::vector<PreparedPath::Segment> sorted(n);
    std::vector<size_t> next(s.first.begin(), s.first.end() - 1);
    for (size_t i = 0; i < n; ++i) sorted[next[bin[i]]++] = s.dashes[i];
    s.dashes = std::move(sorted);
}

}  // namespace

PreparedPath prepare_stroke(const FlatPath& path, const RasterStroke& stroke, const Transform& t,
                            std::span<const double> offsets, std::optional<ClipBox> raster) {
    const Transform r = t.rounded();
    const double reach = stroke_row_reach(stroke, r);
    if (stroke.dash.empty()) {
        FlatPath lines;
        for (const auto& s : path.subpaths)
            append_merged(lines, path.points.data() + s.begin, s.end - s.begin, s.closed);
        return make_prepared(std::move(lines), r, reach);
    }
    std::vector<DashedPart> parts = dash_parts(path, stroke.dash);
    const bool dots = tessivor_core::zero_length_draws(stroke.cap);
    // Where the pen along a segment can reach the raster: where it cannot,
    // it puts no cell on it (left or right of it, its clipped edges cancel),
    // and the dashes there are left out.
    const double margin = stroke_reach(stroke) * r.frobenius() + 2;
    const auto device = [&r](const Point& q) { return Point{q.x * r.a + q.y * r.c + r.e, q.x * r.b + q.y * r.d + r.f}; };
    const auto seen = [&](const Point& a, const Point& b, double length) -> std::pair<double, double> {
        constexpr std::pair<double, double> all{-INFINITY, INFINITY};
        if (!raster) return all;
        const Point da = device(a), db = device(b);
        const double x0 = raster->x0 - margin, x1 = raster->x1 + margin;
        const double y0 = raster->y0 - margin, y1 = raster->y1 + margin;
        if (da.x >= x0 && da.x <= x1 && da.y >= y0 && da.y <= y1 && db.x >= x0 && db.x <= x1 && db.y >= y0 &&
            db.y <= y1)
            return all;
        double t0 = 0, t1 = 1;  // of the segment within the raster and the margin
        const auto within = [&](double from, double step, double lo, double hi) {
            if (step == 0) {
                if (!(from >= lo && from <= hi)) t0 = 1, t1 = 0;
                return;
            }
            const double ta = (lo - from) / step, tb = (hi - from) / step;
            t0 = std::max(t0, std::min(ta, tb)), t1 = std::min(t1, std::max(ta, tb));
        };
        within(da.x, db.x - da.x, x0, x1);
        within(da.y, db.y - da.y, y0, y1);
        if (std::isnan(t0) || std::isnan(t1) || !std::isfinite(length)) return all;
        if (t0 > t1) return {INFINITY, -INFINITY};
        // a millionth of the segment either way, against rounding
        return {(t0 - 1e-6) * length, (t1 + 1e-6) * length};
    };
    tessivor_core::pool::for_each(parts.size(), parts.size() > 1, [&](size_t j) {
        DashedPart& part = parts[j];
        auto& dashes = part.segments.dashes;
        dashes.reserve(size_t(std::fmin(part.dashes, 65536)));
        std::vector<Point> piece;
        for (size_t k = part.k0; k < part.k1; ++k) {
            const auto& s = path.subpaths[k];
            const double offset = (k < offsets.size() ? offsets[k] : 0.0) + double(stroke.dash_phase);
            dash_polyline(path.points.data() + s.begin, s.end - s.begin, s.closed, stroke.dash, offset, piece, seen,
                          [&](const Point* q, size_t m, Point direction) {
                              // as append_merged keeps a piece of two points
                              if (m == 2 && kept_apart(q[0], q[1])) {
                                  dashes.push_back({q[0], q[1]});
                                  return;
                              }
                              if ((m > 2 && append_merged(part.lines, q, m, false)) || !dots) return;
                              if (const auto d = dot(q[m - 1], direction, stroke.width)) dashes.push_back(*d);
                          });
        }
        sort_into_bins(part.segments, r);
    });
    // The dashes of several segments, in path order.
    FlatPath lines;
    for (DashedPart& part : parts) {
        if (lines.subpaths.empty()) {
            lines = std::move(part.lines);
            continue;
        }
        const size_t base = lines.points.size();
        lines.points.insert(lines.points.end(), part.lines.points.begin(), part.lines.points.end());
        for (FlatPath::Subpath s : part.lines.subpaths) {
            s.begin += base, s.end += base;
            lines.subpaths.push_back(s);
        }
    }
    PreparedPath p = make_prepared(std::move(lines), r, reach);
    for (DashedPart& part : parts)
        if (!part.segments.dashes.empty()) p.segments.push_back(std::move(part.segments));
    return p;
}

}  // namespace tessivor_render_raster
