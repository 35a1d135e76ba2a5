#include "analysis/kde.hpp"

#include <algorithm>
#include <cmath>

#include "core/pool.hpp"

namespace tessivor_analysis {

namespace {

constexpr double SQRT_2PI = 2.5066282746310002;

// Grid values per parallel task: enough kernel sums to outweigh scheduling.
size_t grid_block(size_t samples) { return std::max<size_t>(1, (size_t(1) << 14) / std::max<size_t>(samples, 1)); }

}  // namespace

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
    if (samples.empty()) return out;
    const double h = bandwidth > 0.0 ? bandwidth : scott_bandwidth(samples);
    const double scale = 1.0 / ((h * double(samples.size())) * SQRT_2PI);

    // Each grid value sums its kernels in sample order on one thread, so the
    // result does not depend on how the grid is shared out.
    const auto density = [&](double g) {
        double sum = 0.0;
        for (double s : samples) {
            const double u = (g - s) / h;
            sum += std::exp(u * (u * -0.5));
        }
        return scale * sum;
    };
    const size_t block = grid_block(samples.size());
    const size_t blocks = (grid.size() + block - 1) / block;
    if (blocks <= 1) {
        for (size_t i = 0; i < grid.size(); ++i) out[i] = density(grid[i]);
        return out;
    }
    tessivor_core::pool::for_each(blocks, [&](size_t b) {
        const size_t end = std::min(grid.size(), (b + 1) * block);
        for (size_t i = b * block; i < end; ++i) out[i] = density(grid[i]);
    });
    return out;
}

}  // namespace tessivor_analysis
