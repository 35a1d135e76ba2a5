// Hexagonal binning: counts on two interleaved rectangular lattices whose
// nearest-centre cells (in the metric dx^2 + 3 dy^2, in cell units) tile the
// plane with hexagons.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "base/error.hpp"

namespace tessivor_analysis {

struct Hexbin {
    // (cx, cy, count) of every cell, empty ones included: lattice 1 row by
    // row, then lattice 2 row by row.
    std::vector<std::array<double, 3>> cells;
    double sx = 0.0;  // cell width
    double sy = 0.0;  // cell height
};

tessivor_core::Result<Hexbin> hexbin(std::span<const double> xs, std::span<const double> ys, size_t gridsize,
                                     double xlo, double xhi, double ylo, double yhi);

}  // namespace tessivor_analysis
