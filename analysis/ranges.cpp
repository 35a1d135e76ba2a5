#include "analysis/ranges.hpp"

#include <algorithm>

namespace tessivor_analysis {

RunningRange finite_range(std::span<const double> values) {
    RunningRange r;
    for (double v : values)
        if (std::isfinite(v)) r.add(v);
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
