// Cutting geometry that reaches far beyond where it can show down to a box
// around that place, in double precision, before it meets arithmetic of
// lower precision (a rasteriser's fixed point, a PDF reader's floats).
//
// Input must be finite: every point and every half-plane's numbers. A
// crossing toward an infinite point is not a number, and a point that is
// not a number lies on no side. Each function below refuses such input
// whole: clip_polygon and the path clips then return nothing, path_within
// false.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "base/transform.hpp"
#include "scene/scene.hpp"

namespace tessivor_core {

// The points p with nx * p.x + ny * p.y <= limit.
struct HalfPlane {
    double nx, ny, limit;
    double side(Point p) const { return nx * p.x + ny * p.y; }
    bool holds(Point p) const { return side(p) <= limit; }
    bool finite() const;
};

// The box x0 <= X <= x1, y0 <= Y <= y1 of the space that `m` maps into, as
// four half-planes of m's source space (no inverse needed).
std::array<HalfPlane, 4> box_under(const Transform& m, double x0, double y0, double x1, double y1);

// Clips the closed contour to the intersection of the half-planes, one after
// the other (Sutherland-Hodgman). Inside, every point keeps its winding
// number, so a fill of the clipped contours covers exactly what the original
// covered there, with either fill rule. Crossing points are computed from the
// inside end of each edge, so the part within stays where it was even when
// the other end is very far away; on a half-plane bounded along an axis they
// lie exactly on the bound. An empty result means the contour lies outside.
void clip_polygon(std::vector<Point>& contour, std::span<const HalfPlane> planes, std::vector<Point>& scratch);

// A path made of straight pieces: what the clips below return.
struct ClippedPath {
    Path path;  // MoveTo, LineTo and ClosePath only
    // Per subpath of `path`: the length along the original subpath (in the
    // path's units) at which it starts, for a dash pattern to go on there.
    std::vector<double> offsets;
};

// The parts of a scene path that lie within the half-planes, for filling:
// every subpath closed and clipped as a polygon, curves flattened to within
// `tolerance` (path units) where they lie within and cut to chords where
// they lie outside.
ClippedPath clip_path_for_fill(const Path& path, std::span<const HalfPlane> planes, double tolerance);

// The same for stroking: the parts of every subpath within the half-planes,
// as open pieces (a closed subpath that lies wholly within stays closed; one
// that leaves is opened at a point outside, so that no join within turns
// into two caps; with `dashed`, where the pattern begins afresh, at the
// subpath's start, a piece ends too). The half-planes must leave room around
// where the stroke can show for its reach: the parts left out then cannot
// reach it.
ClippedPath clip_path_for_stroke(const Path& path, std::span<const HalfPlane> planes, double tolerance,
                                 bool dashed);

// True when every point of the path, control points included, lies within
// the half-planes: the path needs no clipping there.
bool path_within(const Path& path, std::span<const HalfPlane> planes);

}  // namespace tessivor_core
