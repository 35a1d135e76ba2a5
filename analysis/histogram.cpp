#include "analysis/histogram.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "analysis/guards.hpp"
#include "analysis/parts.hpp"
#include "core/numeric.hpp"

namespace tessivor_analysis {

using tessivor_core::fail;
using tessivor_core::saturate_u64;

namespace {

// Below this many samples per part, threads cost more than they save.
constexpr size_t MIN_PART = size_t(1) << 16;

// The finite extent of the values, scanned in parallel parts merged in order
// (so the first of equal extremes still wins, as in one serial pass).
RunningRange parallel_finite_range(std::span<const double> values) {
    const auto parts = split_parts(values.size(), MIN_PART);
    const auto partial = map_parts<RunningRange>(
        parts, [&](Part p) { return finite_range(values.subspan(p.begin, p.end - p.begin)); });
    RunningRange r;
    for (const auto& q : partial) r.merge(q);
    return r;
}

// Sums per-part count arrays into the first, in part order. Counts are whole
// numbers far below 2^53, so the sums are exact.
std::vector<double> sum_counts(std::vector<std::vector<double>>& partial) {
    std::vector<double> total = std::move(partial[0]);
    for (size_t k = 1; k < partial.size(); ++k)
        for (size_t i = 0; i < total.size(); ++i) total[i] += partial[k][i];
    return total;
}

}  // namespace

tessivor_core::Result<Histogram> histogram(std::span<const double> values, size_t bins,
                                           std::optional<Range> range, bool density) {
    double lo = 0.0, hi = 1.0;
    if (range) {
        lo = (*range)[0];
        hi = (*range)[1];
    } else if (const auto r = parallel_finite_range(values); r.seen) {
        lo = r.lo;
        hi = r.hi;
    }
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        lo = 0.0;
        hi = 1.0;
    } else if (lo == hi) {
        hi = lo + 1.0;
    }

    const size_t nb = std::max<size_t>(bins, 1);
    // Each part gets at least as many samples as there are bins, so clearing
    // and summing the partial arrays never outweighs the counting.
    const auto parts = split_parts(values.size(), std::max(MIN_PART, nb));
    // Edges, the counts of every part and the Python result, whose edges and
    // counts live beside ours while it is made; formed in floating point so
    // that a huge count cannot wrap.
    const double results = double(nb) * 2.0 + 1.0;
    const double bytes = (double(nb) + 1.0) * 8.0 + double(nb) * 8.0 * double(parts.size()) +
                         results * RESULT_FLOAT_BYTES;
    if (auto ok = check_alloc("histogram", std::to_string(nb) + " bins", bytes); !ok)
        return std::unexpected(ok.error());

    const double step = (hi - lo) / double(nb);
    Histogram out;
    out.edges.resize(nb + 1);
    for (size_t i = 0; i <= nb; ++i) out.edges[i] = lo + step * double(i);

    struct Partial {
        std::vector<double> counts;
        double total = 0.0;
    };
    auto partial = map_parts<Partial>(parts, [&](Part p) {
        Partial q;
        q.counts.assign(nb, 0.0);
        for (size_t i = p.begin; i < p.end; ++i) {
            const double v = values[i];
            if (!(lo <= v && v <= hi)) continue;  // also skips NaN; lo and hi are finite
            q.total += 1.0;
            q.counts[std::min<uint64_t>(saturate_u64((v - lo) / step), nb - 1)] += 1.0;
        }
        return q;
    });
    double total = 0.0;
    std::vector<std::vector<double>> counts;
    for (auto& q : partial) {
        total += q.total;
        counts.push_back(std::move(q.counts));
    }
    out.counts = sum_counts(counts);

    if (density && step * total != 0.0) {
        const double scale = step * total;
        for (double& c : out.counts) c /= scale;
    }
    return out;
}

tessivor_core::Result<std::vector<double>> hist2d(std::span<const double> xs, std::span<const double> ys, size_t nx,
                                                  size_t ny, double xlo, double xhi, double ylo, double yhi) {
    if (nx == 0 || ny == 0) return fail("hist2d needs at least one bin on each axis; got nx=0 or ny=0");
    if (auto ok = check_alloc("hist2d", std::to_string(nx) + " x " + std::to_string(ny) + " bins",
                              double(nx) * double(ny) * 8.0);
        !ok)
        return std::unexpected(ok.error());

    const size_t cells = nx * ny;  // below 5e8 after the guard
    const double wx = xhi > xlo ? xhi - xlo : 1.0;
    const double wy = yhi > ylo ? yhi - ylo : 1.0;
    const size_t n = std::min(xs.size(), ys.size());
    const auto parts = split_parts(n, std::max(MIN_PART, cells));
    auto partial = map_parts<std::vector<double>>(parts, [&](Part p) {
        std::vector<double> counts(cells, 0.0);
        for (size_t i = p.begin; i < p.end; ++i) {
            const double x = xs[i], y = ys[i];
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            if (!(xlo <= x && x <= xhi && ylo <= y && y <= yhi)) continue;
            const uint64_t ix = std::min<uint64_t>(saturate_u64(((x - xlo) / wx) * double(nx)), nx - 1);
            const uint64_t iy = std::min<uint64_t>(saturate_u64(((y - ylo) / wy) * double(ny)), ny - 1);
            counts[iy * nx + ix] += 1.0;
        }
        return counts;
    });
    return sum_counts(partial);
}

}  // namespace tessivor_analysis
