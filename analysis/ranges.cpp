#include "analysis/ranges.hpp"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessivor_analysis {

namespace {

// The first value equal to v (0.0 and -0.0 are equal).
double first_equal(std::span<const double> values, double v) {
    return *std::find(values.begin(), values.end(), v);
}

}  // namespace

RunningRange finite_range(std::span<const double> values) {
    RunningRange r;
    size_t i = 0;
#if defined(__SSE2__)
    // Two lanes at a time, four accumulators. v + v * 0 is v for a finite v
    // (either zero included) and NaN otherwise; min and max keep their second
    // operand for a NaN first one, and take the first only when it is strictly
    // beyond, as the serial scan does.
    const __m128d zero = _mm_setzero_pd();
    __m128d lo[4], hi[4];
    for (int k = 0; k < 4; ++k) lo[k] = _mm_set1_pd(INFINITY), hi[k] = _mm_set1_pd(-INFINITY);
    for (; i + 8 <= values.size(); i += 8) {
        for (int k = 0; k < 4; ++k) {
            const __m128d v = _mm_loadu_pd(values.data() + i + 2 * k);
            const __m128d finite = _mm_add_pd(v, _mm_mul_pd(v, zero));
            lo[k] = _mm_min_pd(finite, lo[k]);
            hi[k] = _mm_max_pd(finite, hi[k]);
        }
    }
    alignas(16) double l[8], h[8];
    for (int k = 0; k < 4; ++k) _mm_store_pd(l + 2 * k, lo[k]), _mm_store_pd(h + 2 * k, hi[k]);
    for (int k = 0; k < 8; ++k)
        if (l[k] <= h[k]) r.merge({l[k], h[k], true});  // the lane saw a finite value
#endif
    for (; i < values.size(); ++i)
        if (std::isfinite(values[i])) r.add(values[i]);
    // Among equal extremes the serial scan keeps the first one seen; only a
    // zero bound can tell which (0.0 or -0.0), so look that one up.
    if (r.seen && r.lo == 0.0) r.lo = first_equal(values, r.lo);
    if (r.seen && r.hi == 0.0) r.hi = first_equal(values, r.hi);
    return r;
}

std::optional<Range> data_range(std::span<const double> values) { return finite_range(values).get(); }

std::optional<Range> positive_range(std::span<const double> values) {
    RunningRange r;
    for (double v : values)
        if (std::isfinite(v) && v > 0.0) r.add(v);
    return r.get();
}

std::optional<Range> offset_range(std::span<const double> values, std::span<const double> offsets, bool two_sided) {
    RunningRange r;
    const size_t n = std::min(values.size(), offsets.size());
    for (size_t i = 0; i < n; ++i) {
        // A sum or difference that overflows is skipped like any non-finite one.
        if (two_sided) {
            const double below = values[i] - offsets[i];
            if (std::isfinite(below)) r.add(below);
        }
        const double above = values[i] + offsets[i];
        if (std::isfinite(above)) r.add(above);
    }
    return r.get();
}

std::optional<std::array<Range, 2>> paired_range(std::span<const double> xs, std::span<const double> ys) {
    RunningRange rx, ry;
    const size_t n = std::min(xs.size(), ys.size());
    for (size_t i = 0; i < n; ++i) {
        // A vertex that is not drawn must not stretch either axis.
        if (std::isfinite(xs[i]) && std::isfinite(ys[i])) {
            rx.add(xs[i]);
            ry.add(ys[i]);
        }
    }
    if (!rx.seen) return std::nullopt;
    return std::array<Range, 2>{*rx.get(), *ry.get()};
}

}  // namespace tessivor_analysis
