// The kernel density's vector kernels, each one this processor can run (the
// module calls only the widest): every lane's sum against a plain loop, and
// the samples added in index order.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "analysis/kde_sums.hpp"

using namespace tessivor_analysis;

namespace {

using Sums = void (*)(const double*, size_t, const double*, size_t, double, double*);

std::vector<std::pair<const char*, Sums>> runnable_kernels() {
    std::vector<std::pair<const char*, Sums>> out{{"sse2", kde_sums_sse2}};
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) out.push_back({"avx2", kde_sums_avx2});
    if (__builtin_cpu_supports("avx512f")) out.push_back({"avx512", kde_sums_avx512});
#endif
    return out;
}

}  // namespace

TEST(KdeKernels, EveryLaneMatchesThePlainSum) {
    std::mt19937_64 rng(4);
    std::normal_distribution<double> normal(0.0, 1.5);
    std::vector<double> samples(3001);
    for (double& s : samples) s = normal(rng);
    samples[17] = INFINITY;  // adds exp(-inf) = 0
    std::vector<double> grid(2 * KDE_GROUP);
    for (size_t i = 0; i < grid.size(); ++i) grid[i] = -6.0 + 12.0 * double(i) / double(grid.size());
    const double h = 0.37;
    for (const auto& [name, sums] : runnable_kernels()) {
        std::vector<double> got(grid.size(), -1.0);
        sums(samples.data(), samples.size(), grid.data(), grid.size(), h, got.data());
        for (size_t g = 0; g < grid.size(); ++g) {
            double expected = 0.0;
            for (double s : samples) {
                const double u = (grid[g] - s) / h;
                expected += std::exp(u * (u * -0.5));
            }
            EXPECT_NEAR(got[g], expected, expected * 1e-14) << name << " grid value " << g;
        }
    }
}

TEST(KdeKernels, SamplesAreAddedInIndexOrder) {
    // One term of exactly 1 and then ten thousand terms of about 1e-17: in
    // index order each tiny term is lost against the 1, so the sum is exactly
    // 1; any other order adds them up first and leaves about 1 + 1e-13.
    std::vector<double> samples(10'001, 8.84);
    samples[0] = 0.0;
    std::vector<double> grid(KDE_GROUP, 0.0);
    for (const auto& [name, sums] : runnable_kernels()) {
        std::vector<double> got(grid.size());
        sums(samples.data(), samples.size(), grid.data(), grid.size(), 1.0, got.data());
        for (double v : got) EXPECT_EQ(v, 1.0) << name;
        // Reversed, the same terms do add up.
        std::vector<double> reversed(samples.rbegin(), samples.rend());
        sums(reversed.data(), reversed.size(), grid.data(), grid.size(), 1.0, got.data());
        for (double v : got) EXPECT_GT(v, 1.0) << name;
    }
}
