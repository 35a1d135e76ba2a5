/*
 * Extracts contour lines from a row-major grid of w by h samples by marching squares. For each
 * level, iso_segments scans every cell of 2 x 2 neighbouring samples and emits the segments where
 * the level crosses the cell's edges, in grid coordinates (x the column, y the row). Each segment
 * end carries a key naming the grid edge it lies on, and neighbouring cells compute the same key
 * for a shared edge. _stitch_polylines joins segments meeting on a common key into open or closed
 * polylines, and contour_lines runs one scan and stitch per level, then flattens the results in
 * level order.
 */
#include "layout/contour.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/pool.hpp"
#include "layout/guards.hpp"
#include "layout/parts.hpp"

namespace tessivor_layout {

namespace {

constexpr size_t NO_SEGMENT = std::numeric_limits<size_t>::max();
constexpr EdgeKey NO_KEY = std::numeric_limits<EdgeKey>::max();  // no grid edge has this key

// Where the level crosses the edge from a to b, as a fraction of the edge;
// the midpoint when both ends are equal.
double crossing(double level, double a, double b) { return a == b ? 0.5 : (level - a) / (b - a); }

// The segments of cell (i, j), appended in the order of the case table.
void cell_segments(std::span<const double> v, size_t w, size_t i, size_t j, double level, std::vector<IsoSeg>& out) {
    // Cell (i, j) has its top-left corner at sample n and the corners below it w samples later, so
    // callers keep i < w - 1 and j < h - 1 to keep all four reads in range.
    const size_t n = j * w + i;
    const double tl = v[n], tr = v[n + 1], bl = v[n + w], br = v[n + w + 1];
    // A corner is high when it compares >= level: a NaN level makes all low.
    const int index = (tl >= level ? 8 : 0) | (tr >= level ? 4 : 0) | (br >= level ? 2 : 0) | (bl >= level ? 1 : 0);
    // All four corners on one side of the level means no edge is crossed.
    if (index == 0 || index == 15) return;
    // A cell touching a non-finite sample yields no segment, so lines break around it and the
    // neighbouring segments keep unshared ends there.
    if (!std::isfinite(tl) || !std::isfinite(tr) || !std::isfinite(br) || !std::isfinite(bl)) return;

    const double x = double(i), y = double(j);
    struct End {
        XY p;
        EdgeKey key;
    };
    // Keys are 2 n for the edge along the top of cell n and 2 n + 1 for its left edge; the right
    // edge is the left edge of cell n + 1 and the bottom edge the top of cell n + w, so both cells
    // on an edge agree on its key. Example: level 2 with tl = 1 and tr = 5 crosses the top edge at
    // x = i + 0.25.
    const auto top = [&] { return End{{x + crossing(level, tl, tr), y}, 2 * n}; };
    const auto right = [&] { return End{{double(i + 1), y + crossing(level, tr, br)}, 2 * (n + 1) + 1}; };
    const auto bottom = [&] { return End{{x + crossing(level, bl, br), double(j + 1)}, 2 * (n + w)}; };
    const auto left = [&] { return End{{x, y + crossing(level, tl, bl)}, 2 * n + 1}; };
    const auto seg = [&](End a, End b) { out.push_back(IsoSeg{a.p, b.p, a.key, b.key}); };

    // Complementary indices (1 and 14, 2 and 13, and so on) give the same segment, because
    // swapping high and low does not move the crossings.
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

// Edge key -> the (up to two) segments with an end on that edge. Open
// addressing over a power-of-two table; only ever looked up, never iterated.
class EdgeMap {
public:
    struct Slots {
        EdgeKey key = NO_KEY;
        size_t first = NO_SEGMENT;
        size_t second = NO_SEGMENT;
    };

    // At least twice as many slots as keys, and at least 16, so the table never fills and every
    // probe in slot() reaches either the key or an empty slot.
    explicit EdgeMap(size_t keys) {
        size_t size = 16;
        while (size < keys * 2) size *= 2;
        table_.resize(size);
        mask_ = size - 1;
    }

    // Each grid edge borders at most two cells, each putting one segment end there, so two segment
    // indices per key are enough; a third on the same key would be ignored.
    void add(EdgeKey key, size_t segment) {
        Slots& s = table_[slot(key)];
        s.key = key;
        if (s.first == NO_SEGMENT)
            s.first = segment;
        else if (s.second == NO_SEGMENT)
            s.second = segment;
    }

    const Slots& find(EdgeKey key) const { return table_[slot(key)]; }

private:
    // The index of the slot holding key, or of the empty slot where it belongs.
    size_t slot(EdgeKey key) const {
        // Multiplies the key by an odd 64-bit constant and folds the high half into the low bits
        // before masking; collisions then probe linearly.
        const uint64_t mixed = key * 0x9E3779B97F4A7C15ull;
        size_t at = size_t(mixed ^ (mixed >> 32)) & mask_;
        while (table_[at].key != key && table_[at].key != NO_KEY) at = (at + 1) & mask_;
        return at;
    }

    std::vector<Slots> table_;
    size_t mask_ = 0;
};

// Rows of cells per task when the segment scan is split.
constexpr size_t MIN_CELLS_PER_PART = size_t(1) << 15;

}  // namespace

std::vector<IsoSeg> iso_segments(std::span<const double> values, size_t w, size_t h, double level) {
    if (w < 2 || h < 2) return {};
    const size_t rows = h - 1, cols = w - 1;
    // Each part holds whole rows covering about MIN_CELLS_PER_PART cells, at least one row; for
    // example 1000 cells per row gives 32 rows per part.
    const auto parts = split_parts(rows, std::max<size_t>(1, MIN_CELLS_PER_PART / cols));
    auto partial = map_parts<std::vector<IsoSeg>>(parts, [&](Part p) {
        std::vector<IsoSeg> out;
        for (size_t j = p.begin; j < p.end; ++j)
            for (size_t i = 0; i < cols; ++i) cell_segments(values, w, i, j, level, out);
        return out;
    });
    // A single part is moved out without copying; otherwise the parts are joined in the order
    // map_parts returns them.
    if (partial.size() == 1) return std::move(partial[0]);
    size_t total = 0;
    for (const auto& q : partial) total += q.size();
    std::vector<IsoSeg> out;
    out.reserve(total);
    for (const auto& q : partial) out.insert(out.end(), q.begin(), q.end());
    return out;
}

std::vector<Polyline> _stitch_polylines(const std::vector<IsoSeg>& segments) {
    // Two keys per segment is the most distinct keys there can be.
    EdgeMap edges(segments.size() * 2);
    for (size_t k = 0; k < segments.size(); ++k) {
        edges.add(segments[k].start_key, k);
        edges.add(segments[k].end_key, k);
    }
    std::vector<char> visited(segments.size(), 0);
    // True when another segment also ends on this edge, so a line continues through it.
    const auto shared = [&](EdgeKey key, size_t k) {
        const auto& s = edges.find(key);
        return (s.first != NO_SEGMENT && s.first != k) || (s.second != NO_SEGMENT && s.second != k);
    };
    const auto point_on = [&](size_t k, EdgeKey key) {
        return key == segments[k].start_key ? segments[k].start : segments[k].end;
    };

    std::vector<Polyline> out;
    // Starts at segment s's end on edge e0, appends the far end of each segment and steps to an
    // unvisited segment sharing that edge. Coming back to e0 closes the line without repeating its
    // first point; finding no unvisited neighbour ends it as an open line.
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
            const auto& slots = edges.find(next_key);
            if (slots.first != NO_SEGMENT && !visited[slots.first])
                s = slots.first;
            else if (slots.second != NO_SEGMENT && !visited[slots.second])
                s = slots.second;
            else
                break;
            current = next_key;
        }
        out.push_back(std::move(line));
    };

    // Start only at segments with an unshared end, so each open line is walked from one of its
    // ends rather than from its middle.
    for (size_t k = 0; k < segments.size(); ++k) {
        if (visited[k]) continue;
        if (!shared(segments[k].start_key, k))
            walk(k, segments[k].start_key);
        else if (!shared(segments[k].end_key, k))
            walk(k, segments[k].end_key);
    }
    // Segments still unvisited have both ends shared and so lie on closed loops; each loop is
    // walked once from whichever of its segments comes first.
    for (size_t k = 0; k < segments.size(); ++k)
        if (!visited[k]) walk(k, segments[k].start_key);
    return out;
}

tessivor_core::Result<std::vector<ContourLine>> contour_lines(std::span<const double> values, size_t w, size_t h,
                                                              std::span<const double> levels) {
    if (auto ok = check_grid(values.size(), w, h, "contour_lines"); !ok) return std::unexpected(ok.error());
    if (w <= 1 || h <= 1 || levels.empty()) return std::vector<ContourLine>{};

    std::vector<std::vector<Polyline>> per_level(levels.size());
    // Levels run concurrently; each task writes only its own per_level slot and scans the whole
    // grid for its level.
    tessivor_core::pool::for_each(levels.size(), [&](size_t l) {
        per_level[l] = _stitch_polylines(iso_segments(values, w, h, levels[l]));
    });
    std::vector<ContourLine> out;
    // Flattened in level order, each line tagged with the index of its level.
    for (size_t l = 0; l < levels.size(); ++l)
        for (auto& line : per_level[l]) out.push_back(ContourLine{l, line.closed, std::move(line.points)});
    return out;
}

}  // namespace tessivor_layout
