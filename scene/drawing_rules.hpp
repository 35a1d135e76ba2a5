// What odd drawing input means, decided once for every exporter: the raster
// renderer, the SVG writer and the PDF writer all ask here, so that every
// reader of every format draws the same figure.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "scene/float_path.hpp"
#include "scene/path_clip.hpp"
#include "scene/scene.hpp"

namespace tessivor_core {

// Strokes ---------------------------------------------------------------

// A miter join longer than this many stroke widths is drawn beveled.
inline constexpr float MITER_LIMIT = 4.0f;

// A stroke draws only with a width that is a positive, finite 32-bit float.
bool stroke_draws(const Stroke& stroke);

// How far a stroke's outline can reach beyond its centre line, in the path's
// own units: half the width, times the miter limit for miter joins and
// sqrt 2 for square caps (round caps and joins reach exactly half the width).
double stroke_reach(float width, LineCap cap, LineJoin join);
inline double stroke_reach(const Stroke& s) { return stroke_reach(float(s.width), s.cap, s.join); }

// Most dashes a stroke may take along its path; a finer pattern draws solid.
inline constexpr double MAX_DASHES = 1e6;

// A zero-length piece of a stroke (a dash of length 0) draws its cap: a dot
// for round caps, a square across the path's direction for square caps, and
// nothing for butt caps.
inline bool zero_length_draws(LineCap cap) { return cap != LineCap::Butt; }

// How long a dash of length 0 is drawn when its caps show.
inline constexpr float DASH_HAIR = 1e-3f;

// A subpath of length 0 (a move followed only by segments that stay at its
// point as 32-bit floats, or by a close) draws its cap: a dot for round
// caps, a square along the x axis for square caps, nothing for butt caps.
// Readers differ on such a subpath (some draw nothing, some a square across
// a direction of their own), so it is stroked as a hair along the x axis,
// `hair` long (in the path's units) from its point, which every reader draws
// alike; with butt caps it is left out (a lone move stays, for what
// follows). The path to stroke (and to fill, which these subpaths do not
// change); none when it is `path` itself.
std::optional<Path> stroked_path(const Path& path, LineCap cap, double hair);
// The hair is SUBPATH_HAIR points long on the page, whatever the groups
// around the path: longer, it would show (a local unit under a group that
// enlarges a thousand times is a thousand points), and shorter, readers
// keeping device coordinates in fixed point (1/256 pixel) draw nothing for
// a piece without a direction of its own under a rotation, even at 72 dpi.
// Longer than a dash's hair for that reason.
inline constexpr float SUBPATH_HAIR = 1.0f / 64;
// Its length in the units of a path that `to_page` maps onto the page (in
// points, or in `page_unit` units of the page per point): SUBPATH_HAIR
// along the path's x axis; SUBPATH_HAIR itself where that axis has no
// length.
double subpath_hair(const Transform& to_page, double page_unit = 1);

// The on/off pattern of a stroke as every exporter draws and writes it: the
// entries (dash, gap, dash, gap ...) and how far into them the path begins.
struct DashPattern {
    std::vector<float> entries;  // empty: solid
    float phase = 0;             // in [0, the sum of the entries)
    bool operator==(const DashPattern&) const = default;
};

// The pattern of `stroke` along a path at most `length` long whose dashes
// are drawn along at most `drawn` of it. An odd-length list is repeated once
// to make it even (on and off swap on the second pass), as PostScript, PDF
// and SVG read it. The list strokes solid when an entry is negative or not a
// number, when the 32-bit sum of the even list is not a finite positive
// number, or when more than MAX_DASHES of them would be drawn.
//
// The list is read as a loop of on and off stretches, its end joined to its
// start, and written so that every reader draws the same:
// - An entry below 2^-24 of the period (or of the path, where shorter) is
//   0: readers stepping along the pattern in 32-bit arithmetic lose it (and
//   its number would take some forty digits in a file).
// - Readers differ on dashes shorter than a hair (some draw no square cap on
//   those of length 0, some draw them a tenth of a unit long, and 32-bit
//   readers lose tiny numbers), so where caps show, such a dash is made
//   DASH_HAIR long, the gap after it giving what it needs, and a gap that is
//   then (or was) shorter than a hair is taken whole: every reader draws the
//   same caps a hair apart, and the pattern keeps its period.
// - A stretch of length 0 is nothing (where caps do not show, a dash of
//   length 0 draws nothing, though some readers draw it as a tick), and
//   stretches of one kind that meet are one: dashes with no gap between them
//   are one dash, across the end of the list too (the pieces of a stroke
//   drawn over each other would darken their anti-aliased edges). The list
//   then begins with a dash, and the phase says where in it the path begins.
// - An entry longer than the path is cut to the next power of two at least
//   as long as the path (and 1), which changes nothing along the path and
//   keeps the numbers within what 32-bit readers carry.
// A pattern left without a gap strokes solid; one left without a dash is
// {0, its period}, which dashes_show rejects.
DashPattern dash_pattern(const Stroke& stroke, double length, double drawn);
// Along `path`, whose control polygon bounds its length, drawn whole.
DashPattern dash_pattern(const Stroke& stroke, const Path& path);

// Where a dashed stroke's dashes are drawn: the page (the box from (0, 0) to
// (width, height) in the space that `t` maps the path into) widened by the
// stroke's `reach` there and by 1/1024 of the page's width plus height, the
// same place in every exporter's units; as half-planes of the path's space.
// Dashes beyond cannot show: the dash limit counts only the dashes within,
// so that a path's excursions far off the page do not make its stroke
// solid.
// Curves there are followed within 1/65536 of the page's width plus height.
struct DashRegion {
    std::array<HalfPlane, 4> planes;
    double tolerance;  // in the path's units; not a positive number when the region is of no use
    bool usable() const;
};
DashRegion dash_region(const Transform& t, double width, double height, double reach);

// How `stroke` is dashed along `path`, its dashes drawn within `region`: the
// pattern, and whether the path must be cut to the region for it. Decided
// once per path: the path within the region is measured only when the
// pattern is too fine for the whole path.
struct Dashing {
    DashPattern pattern;
    // The stroke would take more than MAX_DASHES dashes drawn whole, but not
    // within the region: its dashes are drawn there only, and exporters cut
    // the path to the region. (Other paths are drawn and written as they
    // are.)
    bool within_region = false;
};
Dashing dashing(const Stroke& stroke, const Path& path, const DashRegion& region);

// The subpaths of a path cut for dashing, each with the phase its pattern
// begins at: a reader begins a pattern afresh at every subpath, so each
// piece is stroked on its own, the pattern shifted to where the piece began
// (beyond `phase`, where the path began in it).
struct DashedPiece {
    Path path;
    float phase;
};
std::vector<DashedPiece> dashed_pieces(const ClippedPath& cut, std::span<const float> entries, float phase);

// False when the pattern shows nothing: every dash has length 0 and the caps
// do not show.
bool dashes_show(const DashPattern& pattern, LineCap cap);

// Marker sets -------------------------------------------------------------

// Per-marker colours paint each marker's fill, except on a node stroked but
// not filled (the open markers "+" and "x"), where they paint its stroke.
inline bool colors_on_stroke(const MarkersNode& node) { return node.colors && !node.fill && node.stroke; }

// How many markers of the set are drawn: with a colour list only those that
// have a colour. The builders keep the two lists in step and leave out a
// point without a colour; a list that falls short ends the set the same way.
size_t markers_drawn(const MarkersNode& node);

// Images ------------------------------------------------------------------

// An image draws when its pixels are whole (a non-zero size and exactly
// width * height * 4 bytes) and its rectangle has finite corners and
// positive sides as 32-bit floats.
bool image_draws(const ImageNode& node);

// Groups ------------------------------------------------------------------

// The opacity a group is composited with: NaN and values of 1 or more draw it
// as it is (1), negative values hide it (0).
float group_opacity(const Group& group);

// A group draws nothing when its opacity is 0 or when its matrix, rounded to
// 32-bit floats, is not finite or has no inverse (everything in it would
// collapse onto a line or a point). Such a group is left out whole.
bool group_draws(const Group& group);

// A group whose only child is a group that draws shows exactly what that
// child shows, composited with both opacities, which therefore fold into one
// layer of their product: each group after the head of such a chain is drawn
// without a layer of its own (its transform and clip still apply). Deep
// chains cost one layer, not one per group, and the product is not rounded
// at every level.
struct GroupChain {
    size_t followers = 0;  // the groups after the head, each the only child of the one before
    float opacity = 1;     // the product of the head's and the followers' opacities
};
// The chain that starts at `head` (a group that draws).
GroupChain group_chain(const Group& head);

// The group's clip in 32-bit coordinates; none when it has no clip, or when
// its path draws nothing (empty, a lone move, a non-finite coordinate): the
// group is then drawn unclipped.
std::optional<FloatPath> group_clip(const Group& group);

}  // namespace tessivor_core
