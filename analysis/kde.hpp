// Gaussian kernel density estimate of one-dimensional samples.
#pragma once

#include <span>
#include <vector>

namespace tessivor_analysis {

// Scott's rule on the population standard deviation (division by n), with 1.0
// when that is not a positive number (one sample, identical samples, NaN or
// infinite samples).
double scott_bandwidth(std::span<const double> samples);

// The density at each grid value, with bandwidth h when it is greater than 0
// and Scott's rule otherwise. Samples are not filtered: a NaN sample makes
// every density NaN, an infinite one adds nothing to the sums.
std::vector<double> gaussian_kde(std::span<const double> samples, std::span<const double> grid, double bandwidth);

}  // namespace tessivor_analysis
