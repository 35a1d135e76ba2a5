#include "analysis/contour.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/guards.hpp"
#include "analysis/parts.hpp"
#include "base/pool.hpp"

namespace tessivor_analysis {

namespace {

constexpr size_t NO_SEGMENT = std::numeric_limits<size_t>::max();

// Where the level crosses the edge from a to b, as a fraction of the edge;
// the midpoint when both ends are equal.
double crossing(double level, double a, double b) { return a == b ? 0.5 : (level - a) / (b - a); }

// The segments of cell (i, j), appended in the order of the case table.
// index = 8 [tl >= level] + 4 [tr >= level] + 2 [br >= level] + [bl >= level].
void cell_segments(std::span<const double> v, size_t w, size_t i, size_t j, int index, double level,
                   std::vector<IsoSeg>& out) {
    const size_t n = j * w + i;
    const double tl = v[n], tr = v[n + 1], bl = v[n + w], br = v[n + w + 1];
    if (!std::isfinite(tl) || !std::isfinite(tr) || !std::isfinite(br) || !std::isfinite(bl)) return;

    const double x = double(i), y = double(j);
    struct End {
        XY p;
        EdgeKey key;
    };
    const auto top = [&] { return End{{x + crossing(level, tl, tr), y}, 2 * n}; };
    const auto right = [&] { return End{{double(i + 1), y + crossing(level, tr, br)}, 2 * (n + 1) + 1}; };
    const auto bottom = [&] { return End{{x + crossing(level, bl, br), double(j + 1)}, 2 * (n + w)}; };
    const auto left = [&] { return End{{x, y + crossing(level, tl, bl)}, 2 * n + 1}; };
    const auto seg = [&](End a, End b) { out.push_back(IsoSeg{a.p, b.p, a.key, b.key, n}); };

    switch (index) {
        case 1: case 14: seg(bottom(), left()); break;
        case 2: case 13: seg(right(), bottom()); break;
        case 3: case 12: seg(right(), left()); break;
        case 4: case 11: seg(top(), right()); break;
        case 6: case 9: seg(top(), bottom()); break;
        case 7: case 8: seg(top(), left()); break;
        case 5:
        case 10: {
            // Saddle: with the cell mean at or above the level the two high
            // corners are joined through the cell, else the low ones.
            const bool centre_high = (((tl + tr) + br) + bl) * 0.25 >= level;
            if ((index == 5) == centre_high) {
                seg(left(), top());
                seg(right(), bottom());
            } else {
                seg(top(), right());
                seg(bottom(), left());
            }
            break;
        }
        default: break;
    }
}

// The least work per task when the segment scan is split: about this many
// cells, in whole rows of cells (at least one).
constexpr size_t MIN_CELLS_PER_PART = size_t(1) << 15;

// For each segment, the other segment (if any) with an end on the same edge
// as its start, and as its end: the edge map, resolved once. An edge borders
// at most two cells and each cell has at most one segment end on it, so a
// key is shared by at most two segments; they are found among the segments
// of the neighbouring cell, which lie next to the segment's own (right
// neighbour) or in the next row (neighbour below), both reached by forward
// scans over the cell-ordered list.
struct Links {
    std::vector<size_t> at_start;
    std::vector<size_t> at_end;
};

Links link_segments(const std::vector<IsoSeg>& segs, size_t w) {
    const size_t count = segs.size();
    Links links{std::vector<size_t>(count, NO_SEGMENT), std::vector<size_t>(count, NO_SEGMENT)};
    // Links k to the segment of cell `cell` at or after `from` that has an end on `key`.
    const auto link = [&](size_t k, bool k_start, EdgeKey key, size_t cell, size_t from) {
        for (size_t q = from; q < count && segs[q].cell <= cell; ++q) {
            if (segs[q].cell != cell) continue;
            if (segs[q].start_key == key || segs[q].end_key == key) {
                (k_start ? links.at_start : links.at_end)[k] = q;
                (segs[q].start_key == key ? links.at_start : links.at_end)[q] = k;
                return;
            }
        }
    };
    size_t below = 0;  // first segment of a cell at or after the current cell's neighbour below
    for (size_t k = 0; k < count; ++k) {
        const size_t n = segs[k].cell;
        while (below < count && segs[below].cell < n + w) ++below;
        for (const bool is_start : {true, false}) {
            const EdgeKey key = is_start ? segs[k].start_key : segs[k].end_key;
            if (key == 2 * (n + 1) + 1)
                link(k, is_start, key, n + 1, k + 1);  // right edge: the next cell's left
            else if (key == 2 * (n + w))
                link(k, is_start, key, n + w, below);  // bottom edge: the top of the cell below
        }
    }
    return links;
}

}  // namespace

std::vector<IsoSeg> iso_segments(std::span<const double> values, size_t w, size_t h, double level,
                                 bool split_rows) {
    if (w < 2 || h < 2) return {};
    const size_t rows = h - 1, cols = w - 1;
    const auto parts =
        split_rows ? split_parts(rows, std::max<size_t>(1, MIN_CELLS_PER_PART / cols)) : std::vector<Part>{{0, rows}};
    auto partial = map_parts<std::vector<IsoSeg>>(parts, [&](Part p) {
        std::vector<IsoSeg> out;
        // Which nodes of the row above and the row below the cells are high.
        std::vector<uint8_t> above(w), below(w);
        const auto classify = [&](size_t j, std::vector<uint8_t>& high) {
            const double* row = values.data() + j * w;
            for (size_t i = 0; i < w; ++i) high[i] = row[i] >= level;  // a NaN level makes all low
        };
        classify(p.begin, above);
        for (size_t j = p.begin; j < p.end; ++j) {
            classify(j + 1, below);
            for (size_t i = 0; i < cols; ++i) {
                const int index = above[i] << 3 | above[i + 1] << 2 | below[i + 1] << 1 | below[i];
                if (index != 0 && index != 15) cell_segments(values, w, i, j, index, level, out);
            }
            std::swap(above, below);
        }
        return out;
    });
    if (partial.size() == 1) return std::move(partial[0]);
    size_t total = 0;
    for (const auto& q : partial) total += q.size();
    std::vector<IsoSeg> out;
    out.reserve(total);
    for (const auto& q : partial) out.insert(out.end(), q.begin(), q.end());
    return out;
}

std::vector<Polyline> _stitch_polylines(const std::vector<IsoSeg>& segments, size_t w) {
    const Links links = link_segments(segments, w);
    std::vector<char> visited(segments.size(), 0);
    const auto point_on = [&](size_t k, EdgeKey key) {
        return key == segments[k].start_key ? segments[k].start : segments[k].end;
    };
    const auto other_at = [&](size_t k, EdgeKey key) {
        return key == segments[k].start_key ? links.at_start[k] : links.at_end[k];
    };

    std::vector<Polyline> out;
    // Walks from segment s, starting at its end on edge e0, to a free or
    // visited end (open) or back to e0 (closed).
    const auto walk = [&](size_t s, EdgeKey e0) {
        Polyline line;
        line.points.push_back(point_on(s, e0));
        EdgeKey current = e0;
        for (;;) {
            visited[s] = 1;
            const EdgeKey next_key = segments[s].start_key == current ? segments[s].end_key : segments[s].start_key;
            if (next_key == e0) {
                line.closed = true;
                break;
            }
            line.points.push_back(point_on(s, next_key));
            const size_t next = other_at(s, next_key);
            if (next == NO_SEGMENT || visited[next]) break;
            s = next;
            current = next_key;
        }
        out.push_back(std::move(line));
    };

    for (size_t k = 0; k < segments.size(); ++k) {
        if (visited[k]) continue;
        if (links.at_start[k] == NO_SEGMENT)
            walk(k, segments[k].start_key);
        else if (links.at_end[k] == NO_SEGMENT)
            walk(k, segments[k].end_key);
    }
    for (size_t k = 0; k < segments.size(); ++k)
        if (!visited[k]) walk(k, segments[k].start_key);
    return out;
}

tessivor_core::Result<std::vector<ContourLine>> contour_lines(std::span<const double> values, size_t w, size_t h,
                                                              std::span<const double> levels) {
    if (auto ok = check_grid(values.size(), w, h, "contour_lines"); !ok) return std::unexpected(ok.error());
    if (w <= 1 || h <= 1 || levels.empty()) return std::vector<ContourLine>{};

    // Levels run in parallel. Their rows are shared out as well only when
    // there are fewer levels than workers: splitting both ways when levels
    // are plenty only has workers waiting on each other.
    const bool split_rows = levels.size() < tessivor_core::pool::thread_count();
    std::vector<std::vector<Polyline>> per_level(levels.size());
    tessivor_core::pool::for_each(levels.size(), [&](size_t l) {
        per_level[l] = _stitch_polylines(iso_segments(values, w, h, levels[l], split_rows), w);
    });
    std::vector<ContourLine> out;
    for (size_t l = 0; l < levels.size(); ++l)
        for (auto& line : per_level[l]) out.push_back(ContourLine{l, line.closed, std::move(line.points)});
    return out;
}

}  // namespace tessivor_analysis
