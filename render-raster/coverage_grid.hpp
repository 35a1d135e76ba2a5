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
    // `window_x0`.
    void begin(uint32_t columns, uint32_t rows, tessivor_core::FillRule rule, uint32_t window_x0);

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

    // Sums one cell of AGG's cell walk into its pixel of the window; a cell
    // left of it into the column before it, one right of it into the column
    // after it (whose cover ends the row's last run there).
    void add(const GridCell& c) {
        if (c.y < 0 || c.y >= int(rows_)) return;
        const int x = std::clamp(c.x - window_x0_, -1, int(window_));
        Sum& s = sums_[size_t(c.y) * stride_ + size_t(x + 1)];
        s.cover += c.cover;
        s.area += c.area;
        if (x < lo_[c.y]) lo_[c.y] = x;
        if (x > hi_[c.y]) hi_[c.y] = x;
    }

    // The memory the grid holds.
    size_t bytes() const { return sums_.capacity() * sizeof(Sum) + alphas_.capacity(); }

private:
    struct Sum {
        int64_t cover = 0, area = 0;
    };

    // The coverage of one row's pixels from its first to its last cell: AGG's
    // sweep gives a pixel with cells alpha((cover << 9) - area), the cover
    // summed from the row's start through the pixel, and a pixel between
    // cells alpha(cover << 9); a pixel's missing cell adds no area, so both
    // read the same. Past the last cell a row's cover is zero.
    template <class Span>
    void sweep_row(int y, Span& span) {
        const Sum* row = sums_.data() + size_t(y) * stride_ + 1;  // row[x] for x >= -1
        int64_t cover = lo_[y] < 0 ? row[-1].cover : 0;
        const int x0 = std::max(lo_[y], 0), x1 = std::min(hi_[y] + 1, int(window_));
        for (int x = x0; x < x1; ++x) {
            cover += row[x].cover;
            alphas_[size_t(x)] = coverage_of(cover_area(cover, row[x].area), even_odd_);
        }
        nonzero_runs(alphas_.data(), x0, x1, [&](int x, int len, const uint8_t* covers) { span(y, x, len, covers); });
    }

    void clear_row(int y) {
        Sum* row = sums_.data() + size_t(y) * stride_ + 1;
        for (int x = lo_[y]; x <= hi_[y]; ++x) row[x] = {};
        lo_[y] = std::numeric_limits<int>::max();
        hi_[y] = std::numeric_limits<int>::min();
    }

    std::vector<Sum> sums_;  // rows_ rows of stride_ pixels, from the column before the window to the one after
    std::vector<int> lo_, hi_;  // per row, the first and last column with a cell
    std::vector<uint8_t> alphas_;  // one row's coverage
    uint32_t max_window_, columns_ = 0, rows_ = 0, window_ = 0;
    int window_x0_ = 0;
    size_t stride_ = 0;
    bool even_odd_ = false;
};

}  // namespace tessivor_render_raster

template <>
inline void agg::rasterizer_cells_aa<tessivor_render_raster::GridCell>::add_curr_cell() {
    if (m_curr_cell.area | m_curr_cell.cover) m_curr_cell.grid->add(m_curr_cell);
}
