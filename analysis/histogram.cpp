#include "analysis/histogram.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/guards.hpp"
#include "analysis/parts.hpp"
#include "base/numeric.hpp"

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

// The bin of a value inside the range: min(floor((v - lo) / step), nb - 1),
// with NaN (0 / 0 when step underflows) giving bin 0 and infinity the last.
inline size_t bin_of(double v, double lo, double step, size_t nb) {
    return size_t(std::min<uint64_t>(saturate_u64((v - lo) / step), nb - 1));
}

// Counts the values with lo <= v <= hi into nb bins (lo and hi finite). Four
// interleaved tallies keep runs of one bin from waiting on each other's
// increments, and out-of-range values go to a spare bin instead of a branch.
std::vector<uint64_t> count_bins(std::span<const double> values, double lo, double hi, double step, size_t nb) {
    const size_t ways = nb <= 4096 ? 4 : 1, stride = nb + 1;
    std::vector<uint64_t> tally(ways * stride, 0);
    size_t i = 0;
#if defined(__SSE2__)
    // Two values at a time; the bin arithmetic needs (v - lo) / step within
    // [0, nb) or an infinity, which holds when step is a normal positive number
    // and the bins fit 32-bit indices.
    if (ways == 4 && step > 0 && std::isnormal(step)) {
        const __m128d vlo = _mm_set1_pd(lo), vhi = _mm_set1_pd(hi), vstep = _mm_set1_pd(step);
        const __m128d zero = _mm_setzero_pd(), last = _mm_set1_pd(double(nb - 1));
        const __m128i spare = _mm_set1_epi32(int32_t(nb));
        auto bins = [&](__m128d v) {
            const __m128d inside = _mm_and_pd(_mm_cmple_pd(vlo, v), _mm_cmple_pd(v, vhi));
            // max first: a NaN quotient becomes 0; then at most nb - 1, so the
            // truncation is the floor of a small non-negative number
            const __m128d q = _mm_min_pd(_mm_max_pd(_mm_div_pd(_mm_sub_pd(v, vlo), vstep), zero), last);
            const __m128i k = _mm_cvttpd_epi32(q);
            const __m128i in = _mm_shuffle_epi32(_mm_castpd_si128(inside), _MM_SHUFFLE(3, 3, 2, 0));
            return _mm_or_si128(_mm_and_si128(in, k), _mm_andnot_si128(in, spare));
        };
        // The bins of a block of values first, then their tallies: two tight
        // loops run faster than one that mixes the divisions and the stores.
        constexpr size_t BLOCK = 512;
        alignas(16) int32_t k[BLOCK];
        uint64_t* const t = tally.data();
        for (; i + BLOCK <= values.size(); i += BLOCK) {
            for (size_t j = 0; j < BLOCK; j += 4) {
                const __m128i a = bins(_mm_loadu_pd(values.data() + i + j));
                const __m128i b = bins(_mm_loadu_pd(values.data() + i + j + 2));
                _mm_store_si128(reinterpret_cast<__m128i*>(k + j), _mm_unpacklo_epi64(a, b));
            }
            for (size_t j = 0; j < BLOCK; j += 4) {
                ++t[size_t(k[j])];
                ++t[stride + size_t(k[j + 1])];
                ++t[2 * stride + size_t(k[j + 2])];
                ++t[3 * stride + size_t(k[j + 3])];
            }
        }
    }
#endif
    for (; i < values.size(); ++i) {
        const double v = values[i];
        if (lo <= v && v <= hi) ++tally[(i % ways) * stride + bin_of(v, lo, step, nb)];  // also skips NaN
    }
    for (size_t w = 1; w < ways; ++w)
        for (size_t b = 0; b < nb; ++b) tally[b] += tally[w * stride + b];
    tally.resize(nb);
    return tally;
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

    // Whole-number counts per part, summed in integers and turned into floats
    // once: the same numbers as adding 1.0 per sample, which is exact below
    // 2^53.
    auto partial = map_parts<std::vector<uint64_t>>(parts, [&](Part p) {
        return count_bins(values.subspan(p.begin, p.end - p.begin), lo, hi, step, nb);
    });
    std::vector<uint64_t> counts = std::move(partial[0]);
    for (size_t k = 1; k < partial.size(); ++k)
        for (size_t i = 0; i < nb; ++i) counts[i] += partial[k][i];
    double total = 0.0;
    out.counts.resize(nb);
    for (size_t i = 0; i < nb; ++i) {
        out.counts[i] = double(counts[i]);
        total += out.counts[i];
    }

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
