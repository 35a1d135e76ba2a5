// Contiguous parts of an index range for the data-parallel passes of the
// analysis functions. Each part produces a partial result; the partials are
// merged in part order, so results never depend on the number of threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "base/pool.hpp"

namespace tessivor_analysis {

struct Part {
    size_t begin = 0;
    size_t end = 0;
};

// Splits [0, n) into at most one part per worker, each of at least min_size
// items (a single part when n is small).
inline std::vector<Part> split_parts(size_t n, size_t min_size) {
    const size_t wanted = std::max<size_t>(1, n / std::max<size_t>(min_size, 1));
    const size_t count = std::min(wanted, tessivor_core::pool::thread_count());
    std::vector<Part> parts(count);
    for (size_t k = 0; k < count; ++k) {
        parts[k].begin = n / count * k + std::min(k, n % count);
        parts[k].end = parts[k].begin + n / count + (k < n % count ? 1 : 0);
    }
    return parts;
}

// Runs f(part) for every part in parallel and returns the results in part order.
template <class T, class F>
std::vector<T> map_parts(const std::vector<Part>& parts, F&& f) {
    std::vector<T> out(parts.size());
    if (parts.size() == 1) {
        out[0] = f(parts[0]);
        return out;
    }
    tessivor_core::pool::for_each(parts.size(), [&](size_t k) { out[k] = f(parts[k]); });
    return out;
}

}  // namespace tessivor_analysis
