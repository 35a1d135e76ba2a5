// The orthographic camera of 3D axes: a basis built from an elevation and an
// azimuth in degrees, vertex projection into device space with a depth, and
// the screen bounding box of the projected unit cube.
#pragma once

#include <array>
#include <span>
#include <vector>

namespace tessivor_layout::projection {

using Vec3 = std::array<double, 3>;

struct Camera {
    Vec3 w;  // unit vector from the scene towards the eye
    Vec3 u;  // screen right
    Vec3 v;  // screen up
};

Camera camera(double elev, double azim);

// Maps data coordinates into the centred unit cube [-0.5, 0.5]^3 and then to
// device space. Device y grows downwards; a larger depth is nearer the eye.
struct Projection {
    double elev, azim;
    double xmin, xspan, ymin, yspan, zmin, zspan;
    double ccx, ccy;  // device centre
    double scx, scy;  // screen centre
    double scale;     // screen to device units
};

struct Projected {
    std::vector<double> x, y, depth;
};

// Parallel to the inputs, as long as the shortest of them.
Projected project(std::span<const double> xs, std::span<const double> ys, std::span<const double> zs,
                  const Projection& p);

// (min_x, max_x, min_y, max_y) of the eight projected cube corners, NaN ignored.
std::array<double, 4> cube_screen_bbox(double elev, double azim);

}  // namespace tessivor_layout::projection
