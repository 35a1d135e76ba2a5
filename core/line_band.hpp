// Data lines and bands: polyline runs with simplification and the band
// polygon between two curves. The scale mapping is passed in, so these stay
// free of any particular axis scale.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/scale.hpp"
#include "core/scene.hpp"

namespace tessivor_core {

// Reduces one run of device points, keeping the first and last point and every
// point after which the run bends away by more than `threshold` (device units).
std::vector<Point> simplify_run(const std::vector<Point>& run, double threshold);

// The path of a data polyline: one subpath per run of drawable points.
Path line_path(std::span<const double> xs, std::span<const double> ys, const PointMap& map, bool simplify,
               double threshold);

// The closed polygon between two curves over a shared sequence, or nothing
// when it would have fewer than three points.
std::optional<Path> band_path(std::span<const double> seq, std::span<const double> lo,
                              std::span<const double> hi, bool swap_axes, const PointMap& map);

}  // namespace tessivor_core
