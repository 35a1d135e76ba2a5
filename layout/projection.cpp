/*
 * Builds the orthographic camera of 3D axes and projects points with it. camera turns an elevation
 * and an azimuth into an orthonormal basis: w towards the eye, u screen right, v screen up.
 * project normalises each data point into the cube centred on the origin, takes its screen
 * coordinates along u and v and its depth along w, then maps screen to device space with the
 * Projection's centres and scale.
 */
#include "layout/projection.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessivor_layout::projection {

namespace {

constexpr double DEG = 0.017453292519943295;

double dot(const Vec3& p, const Vec3& b) { return (p[0] * b[0] + p[1] * b[1]) + p[2] * b[2]; }

}  // namespace

Camera camera(double elev, double azim) {
    const double e = elev * DEG, a = azim * DEG;
    const double se = std::sin(e), ce = std::cos(e), sa = std::sin(a), ca = std::cos(a);
    const Vec3 eye = {ce * ca, ce * sa, se};
    const double eye_len = std::sqrt(se * se + ((eye[0] * eye[0]) + (eye[1] * eye[1])));
    Camera c{};
    // NaN angles fail the length test and leave w at zero.
    if (eye_len >= 1e-12) c.w = {eye[0] / eye_len, eye[1] / eye_len, eye[2] / eye_len};
    const Vec3& w = c.w;
    // Screen right is up x w; looking straight up or down it falls back to +x.
    Vec3 right = {0.0 * w[2] - w[1], w[0] - 0.0 * w[2], 0.0 * w[1] - 0.0 * w[0]};
    const double right_sq = (right[0] * right[0] + right[1] * right[1]) + right[2] * right[2];
    if (right_sq < 1e-12) right = {1.0, 0.0, 0.0};
    const double right_len = std::sqrt((right[0] * right[0] + right[1] * right[1]) + right[2] * right[2]);
    if (right_len >= 1e-12) c.u = {right[0] / right_len, right[1] / right_len, right[2] / right_len};
    const Vec3& u = c.u;
    c.v = {w[1] * u[2] - w[2] * u[1], w[2] * u[0] - w[0] * u[2], w[0] * u[1] - w[1] * u[0]};
    return c;
}

Projected project(std::span<const double> xs, std::span<const double> ys, std::span<const double> zs,
                  const Projection& p) {
    const Camera c = camera(p.elev, p.azim);
    const size_t n = std::min({xs.size(), ys.size(), zs.size()});
    Projected out;
    out.x.resize(n);
    out.y.resize(n);
    out.depth.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // No checks: a zero span or a non-finite value only spoils its own vertex.
        const Vec3 q = {(xs[i] - p.xmin) / p.xspan - 0.5, (ys[i] - p.ymin) / p.yspan - 0.5,
                        (zs[i] - p.zmin) / p.zspan - 0.5};
        out.x[i] = p.ccx + p.scale * (dot(q, c.u) - p.scx);
        // Subtracted because device y grows downwards while v points up.
        out.y[i] = p.ccy - p.scale * (dot(q, c.v) - p.scy);
        out.depth[i] = dot(q, c.w);
    }
    return out;
}

std::array<double, 4> cube_screen_bbox(double elev, double azim) {
    const Camera c = camera(elev, azim);
    constexpr double inf = std::numeric_limits<double>::infinity();
    // If every corner is NaN the box stays at (inf, -inf, inf, -inf).
    std::array<double, 4> box = {inf, -inf, inf, -inf};
    for (double x : {-0.5, 0.5})
        for (double y : {-0.5, 0.5})
            for (double z : {-0.5, 0.5}) {
                const Vec3 corner = {x, y, z};
                const double sx = dot(corner, c.u), sy = dot(corner, c.v);
                // fmin and fmax skip a NaN operand.
                box[0] = std::fmin(box[0], sx);
                box[1] = std::fmax(box[1], sx);
                box[2] = std::fmin(box[2], sy);
                box[3] = std::fmax(box[3], sy);
            }
    return box;
}

}  // namespace tessivor_layout::projection
