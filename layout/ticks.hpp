// Axis ticks at round multiples of a "nice" step (1, 2, 2.5 or 5 times a
// power of ten) inside an interval, each labelled with just enough decimals
// for the step.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace tessivor_layout::ticks {

struct Tick {
    double value;
    std::string label;
};

// The nice step for a span and a tick budget (at least 2); 1.0 for a span
// that is 0 or not finite.
double nice_step(double span, size_t max_ticks);

// The fewest decimals (0..17) that show multiples of `step` exactly.
int label_decimals(double step);

// Ticks in increasing order. Fails (MemoryError) only for a request of more
// ticks than can sensibly be returned.
tessivor_core::Result<std::vector<Tick>> nice_ticks(double vmin, double vmax, size_t max_ticks);

}  // namespace tessivor_layout::ticks
