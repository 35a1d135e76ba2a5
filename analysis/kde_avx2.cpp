// Built with -mavx2 -mfma: nothing here but the kernel, so that no code shared
// with the rest of the library is compiled for AVX2.
#include "analysis/kde_sums.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#include <sleef.h>

namespace tessivor_analysis {

// Handles 16 grid values per iteration in four 4-lane registers, so count must be a multiple of
// 16; a KDE_GROUP of 32 is. Each lane is its own grid value and sums its samples in index order.
// The four accumulators form independent chains.
void kde_sums_avx2(const double* samples, size_t n, const double* grid, size_t count, double h, double* sums) {
    const __m256d vh = _mm256_set1_pd(h), half = _mm256_set1_pd(-0.5);
    for (size_t g = 0; g < count; g += 16) {
        const __m256d g0 = _mm256_loadu_pd(grid + g), g1 = _mm256_loadu_pd(grid + g + 4),
                      g2 = _mm256_loadu_pd(grid + g + 8), g3 = _mm256_loadu_pd(grid + g + 12);
        __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
        for (size_t i = 0; i < n; ++i) {
            const __m256d s = _mm256_set1_pd(samples[i]);
            // Division, as in the scalar formula, so each lane's u matches a plain loop.
            const __m256d u0 = _mm256_div_pd(_mm256_sub_pd(g0, s), vh), u1 = _mm256_div_pd(_mm256_sub_pd(g1, s), vh),
                          u2 = _mm256_div_pd(_mm256_sub_pd(g2, s), vh), u3 = _mm256_div_pd(_mm256_sub_pd(g3, s), vh);
            // Each lane adds exp(u * (u * -0.5)) to its grid value's running sum.
            s0 = _mm256_add_pd(s0, Sleef_expd4_u10avx2(_mm256_mul_pd(u0, _mm256_mul_pd(u0, half))));
            s1 = _mm256_add_pd(s1, Sleef_expd4_u10avx2(_mm256_mul_pd(u1, _mm256_mul_pd(u1, half))));
            s2 = _mm256_add_pd(s2, Sleef_expd4_u10avx2(_mm256_mul_pd(u2, _mm256_mul_pd(u2, half))));
            s3 = _mm256_add_pd(s3, Sleef_expd4_u10avx2(_mm256_mul_pd(u3, _mm256_mul_pd(u3, half))));
        }
        // All 16 sums are stored without masking, so sums must have room for count values.
        _mm256_storeu_pd(sums + g, s0);
        _mm256_storeu_pd(sums + g + 4, s1);
        _mm256_storeu_pd(sums + g + 8, s2);
        _mm256_storeu_pd(sums + g + 12, s3);
    }
}

}  // namespace tessivor_analysis

#endif
