#include "render-raster/coverage_grid.hpp"

namespace tessivor_render_raster {

CoverageGrid::CoverageGrid() : cells_(1) {
    GridCell style;
    style.initial();
    style.grid = this;
    cells_.style(style);
}

void CoverageGrid::begin(uint32_t columns, uint32_t rows, tessivor_core::FillRule rule) {
    if (columns != columns_ || rows != rows_) {
        columns_ = columns, rows_ = rows;
        stride_ = size_t(columns) + 3;
        sums_.assign(stride_ * rows, Sum{});
        lo_.assign(rows, std::numeric_limits<int>::max());
        hi_.assign(rows, std::numeric_limits<int>::min());
        alphas_.resize(columns);
    }
    even_odd_ = rule == tessivor_core::FillRule::EvenOdd;
    open_ = false;
    cells_.reset();  // keeps the style cell's grid
    clip_.clip_box(Conv::upscale(-1.0), Conv::upscale(0.0), Conv::upscale(double(columns) + 1.0),
                   Conv::upscale(double(rows)));
}

}  // namespace tessivor_render_raster
