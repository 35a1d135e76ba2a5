// The order of a row's cells before the sweep. AGG sorts each row's cells by
// column with a quicksort over pointers to them; a row of a dense drawing
// holds tens of thousands of cells over a few thousand columns, which a
// counting sort orders in a few linear passes. Cells of one column are summed
// by the sweep whatever their order, so the pixels are the same.
//
// The specialisation replaces AGG's sort for the whole library: every file
// that uses AGG's scanline rasteriser includes this header right after AGG's.
#pragma once

#include <agg_rasterizer_scanline_aa.h>

namespace agg {

template <>
void qsort_cells<cell_aa>(cell_aa** start, unsigned num);

}  // namespace agg
