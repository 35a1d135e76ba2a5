// The kernel sums of the Gaussian density, one per grid value: the sum over the
// samples, in index order, of exp(u * (u * -0.5)) with u = (g - s) / h. Each
// grid value is one vector lane, so every lane adds its samples in the same
// order as a plain loop would. The exponential is SLEEF's 1-ulp one.
//
// The vector kernels take `count` grid values, a multiple of KDE_GROUP; the
// AVX-512 and AVX2 ones are built for those instruction sets alone and are
// called only where the processor has them.
#pragma once

#include <cstddef>

namespace tessivor_analysis {

inline constexpr size_t KDE_GROUP = 32;

void kde_sums_avx512(const double* samples, size_t n, const double* grid, size_t count, double h, double* sums);
void kde_sums_avx2(const double* samples, size_t n, const double* grid, size_t count, double h, double* sums);
void kde_sums_sse2(const double* samples, size_t n, const double* grid, size_t count, double h, double* sums);

}  // namespace tessivor_analysis
