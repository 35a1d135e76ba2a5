// Filling and stroking rasteriser paths into a band, through AGG's
// anti-aliasing scanline rasteriser.
//
// Curves are flattened in the path's own space, strokes are built there too
// (then mapped, so a non-uniform transform shapes the pen), and before anything
// reaches the rasteriser the segments far from the band are culled: a band of
// a large figure only pays for the geometry near its rows. Culling never
// changes a pixel of the band: every edge that crosses the band's rows reaches
// the rasteriser unchanged, with the same neighbours (joins) and the same dash
// phase as in the whole path.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/scene.hpp"
#include "render-raster/path.hpp"
#include "render-raster/raster.hpp"

namespace tessivor_render_raster {

// A solid paint: premultiplied RGBA8.
struct Paint {
    uint8_t rgba[4] = {0, 0, 0, 0};
    static Paint of(tessivor_core::Color c);
};

struct PointD {
    double x = 0, y = 0;
};

// A path flattened into polylines, in the path's own coordinates.
struct FlatPath {
    struct Subpath {
        size_t begin = 0, end = 0;  // into points
        bool closed = false;
    };
    std::vector<PointD> points;
    std::vector<Subpath> subpaths;
    double x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // bounds of the points (empty when x1 < x0)
};

// Flattens curves finely enough for the transform's scale (at most 1/5 px off).
FlatPath flatten(const RasterPath& path, const Transform& t);

// A fill or stroke made ready for drawing in bands: its polylines (for a
// stroke: the dash pieces, close points merged), the device row of every
// point under the rounded transform, and the row range of every block of
// consecutive segments, so that a band visits only the blocks near it. The
// same in every band: bands differ only in the rows they write.
struct PreparedPath {
    struct Block {
        double lo, hi;  // device rows of the block's segments
    };
    FlatPath lines;
    std::vector<double> rows;
    std::vector<Block> blocks;
    std::vector<size_t> first_block;  // per subpath, plus one past the last
    Transform transform;              // rounded to 32-bit floats
    double reach = 0;                 // device rows a stroke outline strays from its centre line
};

PreparedPath prepare_fill(const FlatPath& path, const Transform& t);
PreparedPath prepare_stroke(const FlatPath& path, const RasterStroke& stroke, const Transform& t);
void fill_prepared(Target& target, const PreparedPath& path, tessivor_core::FillRule rule, const Paint& paint,
                   const ClipMask* mask);
void stroke_prepared(Target& target, const PreparedPath& path, const RasterStroke& stroke, const Paint& paint,
                     const ClipMask* mask);

// Creates the per-band rasteriser state; Target::painter points to it.
std::unique_ptr<Painter, void (*)(Painter*)> make_painter();

void fill_path(Target& target, const FlatPath& path, tessivor_core::FillRule rule, const Paint& paint,
               const Transform& t, const ClipMask* mask);
void stroke_path(Target& target, const FlatPath& path, const RasterStroke& stroke, const Paint& paint,
                 const Transform& t, const ClipMask* mask);

// Fills the path's anti-aliased coverage into a zeroed mask of the target's size.
void fill_mask(Target& target, const FlatPath& path, tessivor_core::FillRule rule, const Transform& t,
               ClipMask& mask);

// Draws a premultiplied raster through the transform (its pixel (0, 0) at the
// transform's origin), nearest-neighbour, source-over.
void draw_raster(Target& target, const Raster& image, const Transform& t, const ClipMask* mask);

}  // namespace tessivor_render_raster
