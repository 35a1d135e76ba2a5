/*
 * Sets up the grid for each draw. The constructor points the walk's style cell at this grid, so
 * every cell the walk starts carries it into add, and begin sizes the sums per tile shape and
 * resets the per-draw counters.
 */
#include "render-raster/coverage_grid.hpp"

namespace tessivor_render_raster {

template <class Int>
CoverageGrid<Int>::CoverageGrid(uint32_t max_columns) : CellWalk<CoverageGrid, GridCell<Int>>(1), max_window_(max_columns) {
    GridCell<Int> style;
    style.initial();
    style.grid = this;
    this->cells_.style(style);
}

template <class Int>
void CoverageGrid<Int>::begin(uint32_t columns, uint32_t rows, tessivor_core::FillRule rule, uint32_t window_x0) {
    const uint32_t width = window_columns(columns);
    // The buffers are only reallocated when the shape changes; otherwise the previous sweep has
    // already cleared every row it touched.
    if (size_t(width) + 2 != stride_ || rows != rows_) {
        rows_ = rows;
        stride_ = size_t(width) + 2;
        sums_.assign(stride_ * rows, Sum{});
        lo_.assign(rows, std::numeric_limits<int>::max());
        hi_.assign(rows, std::numeric_limits<int>::min());
        alphas_.resize(width);
    }
    columns_ = columns;
    window_x0_ = int(window_x0);
    // With 20,000 columns and at most 16,384 per window, each window holds 10,000 columns, so a
    // window starting at column 10,000 takes the last 10,000.
    window_ = std::min(columns - window_x0, width);
    even_odd_ = rule == tessivor_core::FillRule::EvenOdd;
    overflowed_ = false;
    segments_left_ = HAND_ON_SEGMENTS;
    hand_ons_ = 0;
    this->start(columns, rows);  // keeps the style cell's grid
}

template <class Int>
void CoverageGrid<Int>::clear() {
    // Sweeping an empty range of rows draws nothing but still hands on the last cell and clears
    // every row that was touched.
    sweep(0, 0, [](int, int, int, const uint8_t*) {});
    this->cells_.reset();
    this->open_ = false;
}

template class CoverageGrid<int32_t>;
template class CoverageGrid<int64_t>;

}  // namespace tessivor_render_raster
