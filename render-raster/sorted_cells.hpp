// Coverage of a sparse draw: AGG's cells stored and sorted by row and column,
// then swept row by row as AGG's scanline rasteriser sweeps them, with the
// sums of cell_walk.hpp. A draw with few cells per pixel of its tile costs
// its cells here instead of a pass over the tile's pixels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "render-raster/cell_walk.hpp"
#include "scene/scene.hpp"

namespace tessivor_render_raster {

class SortedCells : public CellWalk<SortedCells, CellSums> {
public:
    SortedCells();

    // Starts a draw into a tile `columns` wide and `rows` high, clipped to
    // columns [-1, columns + 1] and rows [0, rows].
    void begin(uint32_t columns, uint32_t rows, tessivor_core::FillRule rule);

    // Calls span(y, x, len, covers) for every run of non-zero coverage on the
    // tile's rows [first, end), columns clipped to [0, columns).
    template <class Span>
    void sweep(int first, int end, Span&& span) {
        close();
        cells_.sort_cells();
        most_cells_ = std::max<size_t>(most_cells_, cells_.total_cells());
        if (cells_.total_cells() == 0) return;
        const int y0 = std::max(first, cells_.min_y()), y1 = std::min(end, cells_.max_y() + 1);
        for (int y = y0; y < y1; ++y) sweep_row(y, span);
    }

    // The most cells a draw held since the cells were made.
    size_t most_cells() const { return most_cells_; }

private:
    friend class CellWalk<SortedCells, CellSums>;
    void segment_walked() {}  // 64-bit sums take any number of segments

    // AGG's sweep: the cells of a column summed, the pixel given
    // alpha((cover << 9) - area), the pixels up to the next cell
    // alpha(cover << 9), nothing after the last cell.
    template <class Span>
    void sweep_row(int y, Span& span) {
        unsigned n = cells_.scanline_num_cells(unsigned(y));
        if (n == 0) return;
        const CellSums* const* c = cells_.scanline_cells(unsigned(y));
        const int columns = int(columns_);
        const int x0 = std::max(c[0]->x, 0), x1 = std::min(c[n - 1]->x + 1, columns);
        if (x0 >= x1) return;
        int64_t cover = 0;
        int x = c[0]->x;
        for (unsigned i = 0; i < n;) {
            const int cx = c[i]->x;
            const uint8_t between = coverage_of(cover_area(cover, 0), even_odd_);
            for (int k = std::max(x, 0), k1 = std::min(cx, columns); k < k1; ++k) alphas_[size_t(k)] = between;
            int64_t area = 0;
            for (; i < n && c[i]->x == cx; ++i) area += c[i]->area, cover += c[i]->cover;
            if (cx >= 0 && cx < columns) alphas_[size_t(cx)] = coverage_of(cover_area(cover, area), even_odd_);
            x = cx + 1;
        }
        nonzero_runs(alphas_.data(), x0, x1, [&](int x, int len, const uint8_t* covers) { span(y, x, len, covers); });
    }

    std::vector<uint8_t> alphas_;  // one row's coverage
    uint32_t columns_ = 0;
    bool even_odd_ = false;
    size_t most_cells_ = 0;
};

}  // namespace tessivor_render_raster
