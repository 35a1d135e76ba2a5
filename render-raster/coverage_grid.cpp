#include "render-raster/coverage_grid.hpp"

namespace tessivor_render_raster {

CoverageGrid::CoverageGrid(uint32_t max_columns) : CellWalk<GridCell>(1), max_window_(max_columns) {
    GridCell style;
    style.initial();
    style.grid = this;
    cells_.style(style);
}

void CoverageGrid::begin(uint32_t columns, uint32_t rows, tessivor_core::FillRule rule, uint32_t window_x0,
                         bool wide) {
    const uint32_t width = window_columns(columns);
    if (size_t(width) + 2 != stride_ || rows != rows_) {
        rows_ = rows;
        stride_ = size_t(width) + 2;
        sums_.assign(stride_ * rows, {});
        wide_sums_ = {};
        lo_.assign(rows, std::numeric_limits<int>::max());
        hi_.assign(rows, std::numeric_limits<int>::min());
        alphas_.resize(width);
    }
    if (wide && wide_sums_.empty()) wide_sums_.assign(stride_ * rows, {});
    wide_ = wide;
    overflowed_ = false;
    columns_ = columns;
    window_x0_ = int(window_x0);
    window_ = std::min(columns - window_x0, width);
    even_odd_ = rule == tessivor_core::FillRule::EvenOdd;
    start(columns, rows);  // keeps the style cell's grid
}

void CoverageGrid::clear() {
    sweep(0, 0, [](int, int, int, const uint8_t*) {});
    cells_.reset();
    open_ = false;
}

}  // namespace tessivor_render_raster
