// Built with -mavx512f: nothing here but the kernel, so that no code shared
// with the rest of the library is compiled for AVX-512.
#include "analysis/kde_sums.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#include <sleef.h>

namespace tessivor_analysis {

// Handles 32 grid values per iteration in four 8-lane registers, exactly one KDE_GROUP, so count
// must be a multiple of 32. Each lane sums its samples in index order, as a plain loop would.
void kde_sums_avx512(const double* samples, size_t n, const double* grid, size_t count, double h, double* sums) {
    const __m512d vh = _mm512_set1_pd(h), half = _mm512_set1_pd(-0.5);
    for (size_t g = 0; g < count; g += 32) {
        const __m512d g0 = _mm512_loadu_pd(grid + g), g1 = _mm512_loadu_pd(grid + g + 8),
                      g2 = _mm512_loadu_pd(grid + g + 16), g3 = _mm512_loadu_pd(grid + g + 24);
        __m512d s0 = _mm512_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
        for (size_t i = 0; i < n; ++i) {
            const __m512d s = _mm512_set1_pd(samples[i]);
            // Division, not a reciprocal multiply, so each lane's u matches the scalar formula.
            const __m512d u0 = _mm512_div_pd(_mm512_sub_pd(g0, s), vh), u1 = _mm512_div_pd(_mm512_sub_pd(g1, s), vh),
                          u2 = _mm512_div_pd(_mm512_sub_pd(g2, s), vh), u3 = _mm512_div_pd(_mm512_sub_pd(g3, s), vh);
            // Each lane adds exp(u * (u * -0.5)) to its grid value's running sum.
            s0 = _mm512_add_pd(s0, Sleef_expd8_u10avx512f(_mm512_mul_pd(u0, _mm512_mul_pd(u0, half))));
            s1 = _mm512_add_pd(s1, Sleef_expd8_u10avx512f(_mm512_mul_pd(u1, _mm512_mul_pd(u1, half))));
            s2 = _mm512_add_pd(s2, Sleef_expd8_u10avx512f(_mm512_mul_pd(u2, _mm512_mul_pd(u2, half))));
            s3 = _mm512_add_pd(s3, Sleef_expd8_u10avx512f(_mm512_mul_pd(u3, _mm512_mul_pd(u3, half))));
        }
        // All 32 sums are stored unmasked; the caller's padded buffer must hold count values.
        _mm512_storeu_pd(sums + g, s0);
        _mm512_storeu_pd(sums + g + 8, s1);
        _mm512_storeu_pd(sums + g + 16, s2);
        _mm512_storeu_pd(sums + g + 24, s3);
    }
}

}  // namespace tessivor_analysis

#endif
