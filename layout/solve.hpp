// The figure layout solver: the page inside an outer margin is cut into a
// suptitle band, a legend band and a grid of tracks; every axes takes a cell
// (or a span of cells) and lays its decoration bands around the plot from the
// cell's edges inwards. One pass, no iteration.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "base/error.hpp"

namespace tessivor_layout::solve {

// Top-left corner, width and height, in points (y down).
struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
};

// One axes' decoration sizes in points, in the order of the Python tuple.
struct CellBands {
    double title_h = 0;      // title band at the top of the cell
    double xlabel_h = 0;     // x-label band below the x-tick band
    double ylabel_w = 0;     // y-label band at the cell's left edge
    double x_tick_h = 0;     // x-tick band directly below the plot
    double y_tick_w = 0;     // y-tick band directly left of the plot
    double cbar_w = 0;       // vertical colorbar band at the cell's right edge
    double cbar_h = 0;       // horizontal colorbar below the x-label band (used when > 0)
    double left_min_w = 0;   // least distance from the y-label band to the plot
    double right_pad_w = 0;  // free width between the plot and the vertical colorbar
};

// Row, column, row count, column count.
struct Span {
    size_t row = 0, col = 0, rowspan = 0, colspan = 0;
};

struct FigureSpec {
    double width = 0, height = 0;
    size_t nrows = 0, ncols = 0;  // 0 behaves as 1
    std::vector<CellBands> cells;  // row-major, or one per span
    double outer_margin = 0;
    double hspace = 0, wspace = 0;  // absolute gaps between rows and columns
    double suptitle_h = 0, legend_w = 0;
    std::optional<std::vector<Span>> spans;
    std::optional<std::vector<double>> width_ratios, height_ratios;
};

struct AxesLayout {
    Rect cell, plot, title, xlabel, ylabel, x_tick, y_tick, cbar;
};

struct Layout {
    std::vector<AxesLayout> axes;
    Rect suptitle, legend;
};

struct Tracks {
    std::vector<double> sizes;   // each track's extent
    std::vector<double> starts;  // each track's offset from the grid origin
};

// n tracks sharing `total` less the n - 1 gaps, weighted by `ratios` when it
// holds exactly n finite positive entries, else equally.
Tracks tracks(size_t n, const std::optional<std::vector<double>>& ratios, double total, double gap);

// Fails (MemoryError) only for a grid too large to hold.
tessivor_core::Result<Layout> solve(const FigureSpec& spec);

}  // namespace tessivor_layout::solve
