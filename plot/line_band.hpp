// Data lines and bands: polyline runs with simplification and the band
// polygon between two curves. The scale mapping is passed in, so these stay
// free of any particular axis scale.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "plot/scale.hpp"
#include "scene/scene.hpp"

namespace tessivor_core {

// Reduces one run of device points, keeping the first and last point, every
// point after which the run bends away by more than `threshold` (device units),
// and the points where it turns back along its way: every point of the run
// stays within twice the threshold of the reduced line.
std::vector<Point> simplify_run(const std::vector<Point>& run, double threshold);

// The path of a data polyline: one subpath per run of drawable points.
Path line_path(std::span<const double> xs, std::span<const double> ys, const PointMap& map, bool simplify,
               double threshold);

// The closed polygon between two curves over a shared sequence, or nothing
// when it would have fewer than three points.
std::optional<Path> band_path(std::span<const double> seq, std::span<const double> lo,
                              std::span<const double> hi, bool swap_axes, const PointMap& map);

// The scene's data lines and bands: raw arrays through the axis scales (names
// as text) and the affine data-to-device map (ax*x + bx, ay*y + by), appended
// to `builder` as path nodes.
void add_line_xform(SceneBuilder& builder, std::span<const double> xs, std::span<const double> ys, double ax, double bx,
                    double ay, double by, Color stroke_color, double stroke_width,
                    std::optional<std::vector<float>> dash, std::string_view cap, std::string_view join, bool simplify,
                    double simplify_threshold, std::string_view x_scale, std::string_view y_scale);
void add_band_xform(SceneBuilder& builder, std::span<const double> seq, std::span<const double> lo,
                    std::span<const double> hi, double ax, double bx, double ay, double by, Color fill_color,
                    bool swap_axes, std::string_view x_scale, std::string_view y_scale);

}  // namespace tessivor_core
