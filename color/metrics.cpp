/*
 * Scores colormap tables by distances in CAM16-UCS. cvd_safety_ratio compares the closest pair of
 * sampled colours before and after cvd::simulate. perceptual_uniformity measures how unevenly
 * consecutive entries are spaced. Both convert each sRGB entry with colorspace::srgb_to_cam16ucs
 * and measure with colorspace::ucs_distance.
 */
#include "color/metrics.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include "color/cam16.hpp"
#include "color/fmath.hpp"

namespace tessivor_color {

namespace {

constexpr size_t SAMPLE_SIZE = 16;

// Smallest distance over all pairs i < j; +inf without pairs.
double min_pair_distance(const std::vector<Triple>& ucs) {
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < ucs.size(); ++i)
        for (size_t j = i + 1; j < ucs.size(); ++j) best = std::fmin(best, colorspace::ucs_distance(ucs[i], ucs[j]));
    return best;
}

}  // namespace

double cvd_safety_ratio(std::span<const Rgb> table, CvdKind kind) {
    const size_t n = table.size();
    if (n == 0) return std::numeric_limits<double>::quiet_NaN();
    // All entries of a short table; else 16 spread evenly, first and last included.
    std::vector<Rgb> sample;
    if (n <= SAMPLE_SIZE) {
        sample.assign(table.begin(), table.end());
    } else {
        // For 256 entries the index is i * 255 / 15 = 17 * i, giving 0, 17, ..., 255. Integer
        // division keeps every index within 0..n-1.
        for (size_t i = 0; i < SAMPLE_SIZE; ++i) sample.push_back(table[i * (n - 1) / (SAMPLE_SIZE - 1)]);
    }
    std::vector<Triple> orig, sim;
    for (const Rgb& c : sample) {
        orig.push_back(colorspace::srgb_to_cam16ucs(c));
        sim.push_back(colorspace::srgb_to_cam16ucs(cvd::simulate(c, kind)));
    }
    const double d_orig = min_pair_distance(orig);
    // Guards the division below: a closest pair at or under 1e-9 apart returns 1 before d_sim is
    // computed.
    if (d_orig <= 1e-9) return 1.0;
    const double d_sim = min_pair_distance(sim);
    return clamp(d_sim / d_orig, 0.0, 1.0);
}

double perceptual_uniformity(std::span<const Rgb> table) {
    const size_t n = table.size();
    if (n < 3) return 0.0;
    std::vector<double> steps;
    Triple prev = colorspace::srgb_to_cam16ucs(table[0]);
    for (size_t k = 1; k < n; ++k) {
        const Triple next = colorspace::srgb_to_cam16ucs(table[k]);
        steps.push_back(colorspace::ucs_distance(prev, next));
        prev = next;
    }
    double sum = 0.0;
    for (double d : steps) sum += d;
    const double mean = sum / double(n - 1);
    if (mean <= 1e-9) return 0.0;
    // Population variance over the n - 1 steps. For example, steps 1 and 3 give mean 2, variance 1
    // and a result of 0.5.
    double var = 0.0;
    for (double d : steps) var += (d - mean) * (d - mean);
    var /= double(n - 1);
    return std::sqrt(var) / mean;
}

}  // namespace tessivor_color
