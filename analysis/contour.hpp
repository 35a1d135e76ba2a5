// Contour lines of a regular grid by marching squares, in grid coordinates
// (x = column, y = row, rows growing downwards).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/error.hpp"

namespace tessivor_analysis {

using XY = std::array<double, 2>;

// Key of a grid edge: with node n = j * w + i, 2n for the edge from (i, j) to
// (i + 1, j) and 2n + 1 for the edge from (i, j) to (i, j + 1).
using EdgeKey = uint64_t;

// One marching-squares segment, the edges its two ends lie on, and its cell
// (the node index j * w + i of the cell's top-left corner).
struct IsoSeg {
    XY start;
    XY end;
    EdgeKey start_key = 0;
    EdgeKey end_key = 0;
    size_t cell = 0;
};

struct Polyline {
    bool closed = false;
    std::vector<XY> points;  // a closed line does not repeat its first point
};

struct ContourLine {
    size_t level = 0;  // index into the levels
    bool closed = false;
    std::vector<XY> points;
};

// The segments of one level, cell by cell in row-major order; split_rows
// shares the rows out among the workers.
std::vector<IsoSeg> iso_segments(std::span<const double> values, size_t w, size_t h, double level,
                                 bool split_rows = true);

// Joins one level's segments (in cell order, as iso_segments makes them, on a
// grid w nodes wide) through their shared edges: first every open line
// (walked from a free end), then every closed one, in segment order.
std::vector<Polyline> _stitch_polylines(const std::vector<IsoSeg>& segments, size_t w);

// The lines of every level, level by level. values holds at least w * h
// values, row-major (ValueError otherwise).
tessivor_core::Result<std::vector<ContourLine>> contour_lines(std::span<const double> values, size_t w, size_t h,
                                                              std::span<const double> levels);

}  // namespace tessivor_analysis
