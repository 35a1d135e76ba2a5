// Equal-width histograms in one and two dimensions. Counts are floats, one
// added per sample.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "analysis/ranges.hpp"
#include "base/error.hpp"

namespace tessivor_analysis {

struct Histogram {
    std::vector<double> edges;   // nb + 1
    std::vector<double> counts;  // nb (densities when asked for)
};

// range: taken as given (in its order) when present, else the finite extent of
// the values. A value counts when lo <= v <= hi; its bin follows from the
// division (v - lo) / step, the upper end falling into the last bin.
tessivor_core::Result<Histogram> histogram(std::span<const double> values, size_t bins,
                                           std::optional<Range> range, bool density);

// nx * ny counts, index iy * nx + ix; points outside the closed box are skipped.
tessivor_core::Result<std::vector<double>> hist2d(std::span<const double> xs, std::span<const double> ys, size_t nx,
                                                  size_t ny, double xlo, double xhi, double ylo, double yhi);

}  // namespace tessivor_analysis
