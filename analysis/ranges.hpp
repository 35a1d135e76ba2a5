// Finite extents of data for autoscaling, each in one pass without building a
// filtered copy.
#pragma once

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

namespace tessivor_analysis {

using Range = std::array<double, 2>;  // (lo, hi)

// A range grown one candidate at a time. Both comparisons are strict, so among
// equal values the first one seen stays (which matters for 0.0 against -0.0).
struct RunningRange {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    bool seen = false;

    void add(double v) {
        if (v < lo) lo = v;
        if (v > hi) hi = v;
        seen = true;
    }
    // Folds in the range of values that come after this one's.
    void merge(const RunningRange& later) {
        if (!later.seen) return;
        if (later.lo < lo) lo = later.lo;
        if (later.hi > hi) hi = later.hi;
        seen = true;
    }
    std::optional<Range> get() const {
        if (!seen) return std::nullopt;
        return Range{lo, hi};
    }
};

// The range of the finite values.
RunningRange finite_range(std::span<const double> values);

std::optional<Range> data_range(std::span<const double> values);
std::optional<Range> positive_range(std::span<const double> values);
std::optional<Range> offset_range(std::span<const double> values, std::span<const double> offsets, bool two_sided);
// ((xmin, xmax), (ymin, ymax)) over the vertices with both coordinates finite.
std::optional<std::array<Range, 2>> paired_range(std::span<const double> xs, std::span<const double> ys);

}  // namespace tessivor_analysis
