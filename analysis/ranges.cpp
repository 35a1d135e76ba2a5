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
    // Two lanes at a time. A lane takes a value only when it is strictly
    // beyond the lane's extreme, as the serial scan does; non-finite values
    // (x - x is not 0) are swapped for the neutral infinity first.
    const __m128d zero = _mm_setzero_pd(), pos = _mm_set1_pd(INFINITY), neg = _mm_set1_pd(-INFINITY);
    __m128d lo0 = pos, lo1 = pos, hi0 = neg, hi1 = neg, any = _mm_setzero_pd();
    auto step = [&](__m128d v, __m128d& lo, __m128d& hi) {
        const __m128d finite = _mm_cmpeq_pd(_mm_sub_pd(v, v), zero);
        any = _mm_or_pd(any, finite);
        lo = _mm_min_pd(_mm_or_pd(_mm_and_pd(finite, v), _mm_andnot_pd(finite, pos)), lo);  // v < lo ? v : lo
        hi = _mm_max_pd(_mm_or_pd(_mm_and_pd(finite, v), _mm_andnot_pd(finite, neg)), hi);
    };
    for (; i + 4 <= values.size(); i += 4) {
        step(_mm_loadu_pd(values.data() + i), lo0, hi0);
        step(_mm_loadu_pd(values.data() + i + 2), lo1, hi1);
    }
    if (_mm_movemask_pd(any)) {
        alignas(16) double lo[4], hi[4];
        _mm_store_pd(lo, lo0), _mm_store_pd(lo + 2, lo1), _mm_store_pd(hi, hi0), _mm_store_pd(hi + 2, hi1);
        for (int k = 0; k < 4; ++k) r.merge({lo[k], hi[k], true});
    }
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
