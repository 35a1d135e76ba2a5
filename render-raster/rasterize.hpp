// Filling and stroking paths into a band through AGG's clipper and cell walk
// (summed per pixel for a dense draw, sorted for a sparse one: the coverage
// of AGG's anti-aliasing scanline rasteriser either way), with solid paints,
// clip masks and nearest-neighbour images.
//
// Every draw rasterises in the coordinates of the target's tile, clipped to
// that tile, and writes only the target's rows: since the tiles are fixed,
// whichever band draws a tile, a band holds exactly the pixels of the
// unbanded render.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render-raster/path.hpp"
#include "render-raster/prepared_path.hpp"
#include "render-raster/raster.hpp"
#include "scene/scene.hpp"

namespace tessivor_render_raster {

// A solid paint: premultiplied RGBA8.
struct Paint {
    uint8_t rgba[4] = {0, 0, 0, 0};
    static Paint of(tessivor_core::Color c);
};

void fill_prepared(Target& target, const PreparedPath& path, tessivor_core::FillRule rule, const Paint& paint,
                   const ClipMask* mask);
void stroke_prepared(Target& target, const PreparedPath& path, const RasterStroke& stroke, const Paint& paint,
                     const ClipMask* mask);

// Draws every segment of a prepared fill or stroke under t instead of its own
// transform, with no band selection: for a small shape drawn many times.
void fill_whole(Target& target, const PreparedPath& path, tessivor_core::FillRule rule, const Paint& paint,
                const Transform& t, const ClipMask* mask);
void stroke_whole(Target& target, const PreparedPath& path, const RasterStroke& stroke, const Paint& paint,
                  const Transform& t, const ClipMask* mask);

// Creates the per-band rasteriser state; Target::painter points to it.
std::unique_ptr<Painter, void (*)(Painter*)> make_painter();

void fill_path(Target& target, const FlatPath& path, tessivor_core::FillRule rule, const Paint& paint,
               const Transform& t, const ClipMask* mask);
void stroke_path(Target& target, const FlatPath& path, const RasterStroke& stroke, const Paint& paint,
                 const Transform& t, const ClipMask* mask);

// Fills the path's anti-aliased coverage into a zeroed mask of the target's size.
void fill_mask(Target& target, const FlatPath& path, tessivor_core::FillRule rule, const Transform& t,
               ClipMask& mask);

// Draws a premultiplied raster through the transform, nearest-neighbour,
// source-over: the corner `origin` of its pixel grid (whole pixels from its
// top left) at the transform's origin. A corner near what is drawn keeps the
// transform's move small, where 32 bits place the pixels exactly.
void draw_raster(Target& target, const Raster& image, const Transform& t, const ClipMask* mask,
                 tessivor_core::Point origin = {});

}  // namespace tessivor_render_raster
