// Coverage of a dense draw, summed per pixel of its tile.
//
// A cell walk leaves a cell for every pixel an edge crosses; stored and
// sorted by row and column (sorted_cells.hpp), a tile that a busy drawing
// crosses a million times holds a million cells. The grid takes the same
// cells from the same clipper and cell walk, but adds each into the cover and
// area of its pixel at once: a fixed memory of two sums per pixel, no sort.
// The sweep then reads every pixel of a row in order; AGG's sweep sums the
// cells of a column in the same way before it turns them into coverage, so
// the coverage is the same, byte for byte.
//
// A tile wider than the grid is summed in windows of its columns, one walk of
// the draw per window. The walk is the whole tile's (clipped to the tile),
// and cells left of the window add only their cover, all that reaches its
// pixels: each window holds exactly the sums of the tile's walk.
//
// The sums are 32-bit, half the memory and cache of 64-bit ones. They hold
// every pixel but one crossed some 16,000 times over (a contour traced again
// and again, thousands of points within a pixel); the grid notes when a sum
// passes their range, and such a draw is summed again in 64-bit sums, which
// hold any.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "render-raster/cell_walk.hpp"
#include "scene/scene.hpp"

namespace tessivor_render_raster {

class CoverageGrid;

// The cell AGG's cell walk fills; it carries the grid it is summed into.
struct GridCell : CellSums {
    CoverageGrid* grid = nullptr;

    void style(const GridCell& c) { grid = c.grid; }
};

}  // namespace tessivor_render_raster

// The grid's cells are summed as the walk leaves them, not kept (defined
// below, once the grid is complete).
template <>
inline void agg::rasterizer_cells_aa<tessivor_render_raster::GridCell>::add_curr_cell();

namespace tessivor_render_raster {

class CoverageGrid : public CellWalk<GridCell> {
public:
    // Columns of a window at most: 8 MiB of sums at 32 rows.
    static constexpr uint32_t MAX_COLUMNS = 16384;

    explicit CoverageGrid(uint32_t max_columns = MAX_COLUMNS);

    // The columns of each window of a tile `columns` wide (the last one may
    // be narrower): as few windows as the grid allows, of about equal width.
    uint32_t window_columns(uint32_t columns) const {
        const uint32_t windows = (columns + max_window_ - 1) / max_window_;
        return windows == 0 ? 1 : (columns + windows - 1) / windows;
    }

    // Starts a draw into a tile `columns` wide and `rows` high, clipped as
    // the scanline rasteriser clips it (to columns [-1, columns + 1] and rows
    // [0, rows]), summing the window of window_columns(columns) columns from
    // `window_x0`, in 64-bit sums when `wide`.
    void begin(uint32_t columns, uint32_t rows, tessivor_core::FillRule rule, uint32_t window_x0, bool wide = false);

    // Whether a 32-bit sum passed its range since begin: the draw must then
    // be cleared and summed again wide.
    bool overflowed() const { return overflowed_; }

    // Drops what was added since begin, as if nothing had been.
    void clear();

    // Calls span(y, x, len, covers) for every run of non-zero coverage on the
    // tile's rows [first, end), x counted from the window's first column;
    // clears the grid for the next draw.
    template <class Span>
    void sweep(int first, int end, Span&& span) {
        close();
        cells_.sort_cells();  // flushes the last cell; nothing is kept to sort
        for (int y = 0; y < int(rows_); ++y) {
            if (lo_[y] > hi_[y]) continue;
            if (y >= first && y < end) sweep_row(y, span);
            clear_row(y);
        }
    }

    // Sums one cell of AGG's cell walk into its pixel of the window; of a
    // cell left of it, only the cover, into the column before it. A cell
    // right of it only marks the column after it, where the row's last run
    // then ends.
    void add(const GridCell& c) {
        if (c.y < 0 || c.y >= int(rows_)) return;
        const int x = std::clamp(c.x - window_x0_, -1, int(window_));
        if (x < int(window_)) {
            const size_t at = size_t(c.y) * stride_ + size_t(x + 1);
            const int64_t area = x < 0 ? 0 : c.area;
            if (wide_) {
                wide_sums_[at].cover += c.cover;
                wide_sums_[at].area += area;
            } else {
                Sum<int32_t>& s = sums_[at];
                overflowed_ |= __builtin_add_overflow(s.cover, c.cover, &s.cover);
                overflowed_ |= __builtin_add_overflow(s.area, area, &s.area);
            }
        }
        if (x < lo_[c.y]) lo_[c.y] = x;
        if (x > hi_[c.y]) hi_[c.y] = x;
    }

    // The memory the grid holds.
    size_t bytes() const {
        return sums_.capacity() * sizeof(sums_[0]) + wide_sums_.capacity() * sizeof(wide_sums_[0]) +
               alphas_.capacity();
    }

private:
    template <class Int>
    struct Sum {
        Int cover = 0, area = 0;
    };

    // The coverage of one row's pixels from its first to its last cell: AGG's
    // sweep gives a pixel with cells alpha((cover << 9) - area), the cover
    // summed from the row's start through the pixel, and a pixel between
    // cells alpha(cover << 9); a pixel's missing cell adds no area, so both
    // read the same. Past the last cell a row's cover is zero.
    template <class Span>
    void sweep_row(int y, Span& span) {
        const int x0 = std::max(lo_[y], 0), x1 = std::min(hi_[y] + 1, int(window_));
        if (wide_)
            row_coverage(wide_sums_.data() + size_t(y) * stride_ + 1, y, x0, x1);
        else
            row_coverage(sums_.data() + size_t(y) * stride_ + 1, y, x0, x1);
        nonzero_runs(alphas_.data(), x0, x1, [&](int x, int len, const uint8_t* covers) { span(y, x, len, covers); });
    }

    // row[x] for x >= -1
    template <class Int>
    void row_coverage(const Sum<Int>* row, int y, int x0, int x1) {
        int64_t cover = lo_[y] < 0 ? row[-1].cover : 0;
        for (int x = x0; x < x1; ++x) {
            cover += row[x].cover;
            alphas_[size_t(x)] = coverage_of(cover_area(cover, row[x].area), even_odd_);
        }
    }

    void clear_row(int y) {
        const size_t from = size_t(y) * stride_ + size_t(lo_[y] + 1), to = size_t(y) * stride_ + size_t(hi_[y] + 2);
        if (wide_)
            std::fill(wide_sums_.begin() + ptrdiff_t(from), wide_sums_.begin() + ptrdiff_t(to), Sum<int64_t>{});
        else
            std::fill(sums_.begin() + ptrdiff_t(from), sums_.begin() + ptrdiff_t(to), Sum<int32_t>{});
        lo_[y] = std::numeric_limits<int>::max();
        hi_[y] = std::numeric_limits<int>::min();
    }

    // rows_ rows of stride_ pixels, from the column before the window to the
    // one after; the wide ones made for the first draw that needs them
    std::vector<Sum<int32_t>> sums_;
    std::vector<Sum<int64_t>> wide_sums_;
    std::vector<int> lo_, hi_;  // per row, the first and last column with a cell
    std::vector<uint8_t> alphas_;  // one row's coverage
    uint32_t max_window_, columns_ = 0, rows_ = 0, window_ = 0;
    int window_x0_ = 0;
    size_t stride_ = 0;
    bool even_odd_ = false, wide_ = false, overflowed_ = false;
};

}  // namespace tessivor_render_raster

template <>
inline void agg::rasterizer_cells_aa<tessivor_render_raster::GridCell>::add_curr_cell() {
    if (m_curr_cell.area | m_curr_cell.cover) m_curr_cell.grid->add(m_curr_cell);
}
