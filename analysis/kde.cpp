/*
 * Computes Gaussian kernel density estimates on a grid. The vector kernel is chosen once per
 * process from the processor's features. The grid is cut into tasks made of whole KDE_GROUP-sized
 * groups, and each task's slice is zero-padded to a group multiple before the kernel runs. The
 * kernel's raw exponential sums are then scaled by 1 / (h n sqrt(2 pi)). The SSE2 kernel, or a
 * scalar loop off x86-64, is defined here; the AVX2 and AVX-512 kernels are built separately.
 */
#include "analysis/kde.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/kde_sums.hpp"
#include "base/pool.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#include <sleef.h>
#endif

namespace tessivor_analysis {

namespace {

// The normalising factor of the unit Gaussian, sqrt(2 pi).
constexpr double SQRT_2PI = 2.5066282746310002;

// Kernel terms per parallel task: enough to outweigh scheduling.
constexpr size_t TASK_TERMS = size_t(1) << 16;

using Sums = void (*)(const double*, size_t, const double*, size_t, double, double*);

// The widest kernel this processor runs.
Sums best_kernel() {
#if defined(__x86_64__)
    // Fills in the feature data that the __builtin_cpu_supports queries below read.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return kde_sums_avx512;
    // The AVX2 kernel's unit is built with FMA as well, so both features must be present.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return kde_sums_avx2;
#endif
    // SSE2 is part of the x86-64 baseline, so this choice needs no check.
    return kde_sums_sse2;
}

}  // namespace

#if defined(__x86_64__)
void kde_sums_sse2(const double* samples, size_t n, const double* grid, size_t count, double h, double* sums) {
    const __m128d vh = _mm_set1_pd(h), half = _mm_set1_pd(-0.5);
    // Four grid values per pass as two 2-lane vectors, so count must be a multiple of 4; KDE_GROUP
    // keeps it one.
    for (size_t g = 0; g < count; g += 4) {
        const __m128d g0 = _mm_loadu_pd(grid + g), g1 = _mm_loadu_pd(grid + g + 2);
        __m128d s0 = _mm_setzero_pd(), s1 = s0;
        for (size_t i = 0; i < n; ++i) {
            const __m128d s = _mm_set1_pd(samples[i]);
            // Divides rather than multiplying by a reciprocal, so each lane forms u exactly as the
            // scalar loop does.
            const __m128d u0 = _mm_div_pd(_mm_sub_pd(g0, s), vh), u1 = _mm_div_pd(_mm_sub_pd(g1, s), vh);
            // The exponent is u * (u * -0.5), with the same association as the scalar loop.
            s0 = _mm_add_pd(s0, Sleef_expd2_u10sse2(_mm_mul_pd(u0, _mm_mul_pd(u0, half))));
            s1 = _mm_add_pd(s1, Sleef_expd2_u10sse2(_mm_mul_pd(u1, _mm_mul_pd(u1, half))));
        }
        _mm_storeu_pd(sums + g, s0);
        _mm_storeu_pd(sums + g + 2, s1);
    }
}
#else
// Scalar form for other targets; it handles any count, one grid value at a time.
void kde_sums_sse2(const double* samples, size_t n, const double* grid, size_t count, double h, double* sums) {
    for (size_t g = 0; g < count; ++g) {
        double sum = 0.0;
        for (size_t i = 0; i < n; ++i) {
            const double u = (grid[g] - samples[i]) / h;
            sum += std::exp(u * (u * -0.5));
        }
        sums[g] = sum;
    }
}
#endif

// Two passes: the mean first, then squared deviations from it. For {0, 2}: mean 1, squares 2, sd
// 1, h = 2^-0.2 ≈ 0.871. An empty span gives a NaN mean, and so 1.0.
double scott_bandwidth(std::span<const double> samples) {
    const double n = double(samples.size());
    double sum = 0.0;
    for (double s : samples) sum += s;
    const double mean = sum / n;
    double squares = 0.0;
    for (double s : samples) squares += (s - mean) * (s - mean);
    const double h = std::sqrt(squares / n) * std::pow(n, -0.2);
    return h > 0.0 ? h : 1.0;  // NaN fails the test too
}

std::vector<double> gaussian_kde(std::span<const double> samples, std::span<const double> grid, double bandwidth) {
    std::vector<double> out(grid.size(), 0.0);
    // Returns zeros sized to the grid, so an empty sample set still gives one value per grid
    // point.
    if (samples.empty() || grid.empty()) return out;
    const double h = bandwidth > 0.0 ? bandwidth : scott_bandwidth(samples);
    // Dividing by h n sqrt(2 pi) makes the n summed kernels integrate to one.
    const double scale = 1.0 / ((h * double(samples.size())) * SQRT_2PI);
    // Static local, so feature detection runs once, under the language's thread-safe
    // initialisation.
    static const Sums sums = best_kernel();

    // Tasks of whole groups of grid values; the last group is padded. Each
    // grid value's sum is made by one lane in sample order, so the result does
    // not depend on how the grid is shared out.
    const size_t groups = (grid.size() + KDE_GROUP - 1) / KDE_GROUP;
    // One group costs KDE_GROUP * n kernel terms. With n = 1000, 65536 / 32000 gives 2 groups (64
    // grid values) per task; above 2048 samples the quotient is 0, so the floor of 1 applies.
    const size_t per_task = std::max<size_t>(1, TASK_TERMS / (KDE_GROUP * samples.size()));
    // Ceiling division: 100 grid values make 4 groups, which at 2 per task give 2 tasks.
    const size_t tasks = (groups + per_task - 1) / per_task;
    tessivor_core::pool::for_each(tasks, tasks > 1, [&](size_t t) {
        // Task t covers [begin, end), and the last task is clipped to the grid: with 100 values
        // and 2 groups per task, t = 1 covers 64 to 100.
        const size_t begin = t * per_task * KDE_GROUP, end = std::min(grid.size(), begin + per_task * KDE_GROUP);
        // Rounds the slice up to a group multiple: 36 values become 64.
        const size_t count = (end - begin + KDE_GROUP - 1) / KDE_GROUP * KDE_GROUP;
        // Padding lanes hold zeros, so they compute on defined values; their sums are discarded.
        std::vector<double> g(count, 0.0), s(count);
        std::copy(grid.begin() + begin, grid.begin() + end, g.begin());
        sums(samples.data(), samples.size(), g.data(), count, h, s.data());
        // Only the real grid positions are written back, scaled.
        for (size_t i = begin; i < end; ++i) out[i] = scale * s[i - begin];
    });
    return out;
}

}  // namespace tessivor_analysis
