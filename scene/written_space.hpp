// The coordinates content is handed on in, when the map it lies under is
// more than 32-bit arithmetic can apply faithfully.
//
// Readers of PDF and SVG, and the rasteriser, compute in 32-bit floats. Under
// a map that moves content by a huge amount (a time axis in epoch seconds, a
// group translated by a billion points), the content's numbers and the move
// cancel, and the page position keeps only the few bits they have left; under
// a map that scales by many orders of magnitude, readers' fixed tolerances
// in user space drop content. Such a map m is split as written ∘ residual:
// `written` keeps m's linear part scaled to area 1 and moves nothing, and
// `residual`, a uniform scale and a move, is applied to the content in
// double precision before any of its numbers is rounded. What is handed on
// is then in numbers of the page's size, and the shape is the same (a pen
// scaled by `scale` under `written` draws what the pen drew under m).
#pragma once

#include <optional>

#include <array>

#include "base/transform.hpp"
#include "scene/path_clip.hpp"
#include "scene/scene.hpp"

namespace tessivor_core {

struct SplitMap {
    Transform written;   // no move; |det| = 1
    Transform residual;  // (scale, 0, 0, scale, e, f)
    double scale = 1;
};

// None when m is not finite or its linear part has no inverse.
std::optional<SplitMap> split_map(const Transform& m);

// Whether a vector reader places content under m well, `to_page` mapping m's
// outer coordinates onto the page: m moves content by at most
// VECTOR_MOVE_LIMIT points on the page, and the two together stretch lengths
// by a factor between 1 / VECTOR_STRETCH_LIMIT and VECTOR_STRETCH_LIMIT.
// Maps that cannot be split (singular or not finite) count as carried.
inline constexpr double VECTOR_MOVE_LIMIT = 65536;  // 32-bit steps of 1/128 point
inline constexpr double VECTOR_STRETCH_LIMIT = 4096;
bool vector_reader_carries(const Transform& to_page, const Transform& m);

// Whether the rasteriser places content under the device transform t well:
// t moves content by at most RASTER_MOVE_LIMIT device pixels, and its
// entries are 32-bit floats.
inline constexpr double RASTER_MOVE_LIMIT = 1 << 20;  // 32-bit steps of 1/8 pixel
bool rasteriser_carries(const Transform& t);

// The coordinates a vector writer states content in. `to_page` maps them
// onto the page (the product of the matrices written so far); when
// `mapped`, content in its own coordinates goes there through `residual`
// (a uniform scale by `scale` and a move) first.
struct WrittenSpace {
    Transform to_page;
    Transform residual;
    double scale = 1;
    bool mapped = false;
};

// The space of the content of a group whose matrix is m, inside `outer`, and
// the matrix written for the group (the identity: none).
struct GroupSpace {
    WrittenSpace inner;
    Transform written;
};
GroupSpace group_space(const WrittenSpace& outer, const Transform& m);

// The scale by which a stroke that draws zero-length subpaths (a cap on a
// hair, drawing_rules.hpp) under `to_page` is written in numbers of the
// page's size, under a matrix scaling by its inverse; none where its numbers
// are near that size already (to_page scales areas by 1/4 to 4) or cannot
// be rescaled. Readers stroke such a hair in user space: under a group that
// enlarges a hundred times and more, some draw a square cap wider than the
// pen, and some draw a round one as a coarse polygon.
std::optional<double> dot_rescale(const Transform& to_page);

// Geometry this far beyond the page (in points, plus a stroke's reach)
// cannot show: the vector writers cut paths reaching farther to that
// neighbourhood in double precision before they are written, so that every
// number written stays within about 32,767 of the page, where readers'
// arithmetic is exact enough (from about a million out, engines draw lines
// at the wrong angle, or not at all; some fill nothing). Curves of such a
// path are flattened to PAGE_CUT_FLATNESS points.
inline constexpr double PAGE_MARGIN = 16384;
inline constexpr double PAGE_CUT_FLATNESS = 0.01;
// Readers run a dash pattern along a path in single precision: a dashed
// stroke is cut closer to the page (its pieces then begin where the pattern
// has not had the room to drift).
inline constexpr double DASH_MARGIN = 64;
// The page (0, 0)-(width, height) and a margin around it widened by `reach`
// (page units), in the space that `to_page` maps onto the page.
std::array<HalfPlane, 4> near_page(const Transform& to_page, double width, double height, double reach,
                                   double margin);

// The path with every point mapped by t, in double precision.
Path mapped_path(const Path& path, const Transform& t);
// The stroke as drawn in coordinates `scale` times larger.
Stroke scaled_stroke(const Stroke& stroke, double scale);
// A leaf (not a group) with its geometry mapped by `residual`, a uniform
// scale by `scale` and a move: under the written matrix it draws what the
// leaf drew under the split one.
Node mapped_leaf(const Node& leaf, const Transform& residual, double scale);
PathNode mapped_leaf(const PathNode& node, const Transform& residual, double scale);

}  // namespace tessivor_core
