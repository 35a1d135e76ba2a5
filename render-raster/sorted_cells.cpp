#include "render-raster/sorted_cells.hpp"

namespace tessivor_render_raster {

namespace {

// AGG drops cells silently beyond its block limit (4M cells by default); lift
// it so that a busy draw is drawn whole or fails loudly for lack of memory.
constexpr unsigned CELL_BLOCK_LIMIT = 1u << 20;

}  // namespace

SortedCells::SortedCells() : CellWalk(CELL_BLOCK_LIMIT) {}

void SortedCells::begin(uint32_t columns, uint32_t rows, tessivor_core::FillRule rule) {
    columns_ = columns;
    if (alphas_.size() < columns) alphas_.resize(columns);
    even_odd_ = rule == tessivor_core::FillRule::EvenOdd;
    start(columns, rows);
}

}  // namespace tessivor_render_raster
