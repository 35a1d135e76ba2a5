// Marker stamps: a marker template rasterised once at the 64 positions of a
// 1/8-pixel grid into small tiles, then copied to every marker's position.
// Large marker sets are drawn this way instead of marker by marker.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "render-raster/path.hpp"
#include "render-raster/prepared_path.hpp"
#include "render-raster/raster.hpp"
#include "render-raster/rasterize.hpp"
#include "scene/scene.hpp"

namespace tessivor_render_raster {

// Marker centres are placed on a grid of SUBPIXEL_GRID steps per pixel; the
// template is rasterised once per grid position.
inline constexpr int SUBPIXEL_GRID = 8;
inline constexpr float SUBPIXEL_STEP = 1.0f / SUBPIXEL_GRID;

// Marker sets of at least this many markers are stamped.
inline constexpr size_t STAMP_MIN_MARKERS = 64;

// Neither side of a tile may exceed this many pixels.
inline constexpr uint32_t STAMP_MAX_SIDE = 96;

// The template at the sub-pixel offsets (sx, sy) * SUBPIXEL_STEP, tile index
// sy * SUBPIXEL_GRID + sx. Fill tiles are drawn first, stroke tiles over them. Tiles
// marked tinted hold the shape's coverage in opaque white and take each
// marker's own colour when they are copied.
struct StampTiles {
    std::vector<Raster> fill;    // SUBPIXEL_GRID^2 tiles, or none when nothing is filled
    std::vector<Raster> stroke;  // as many, or none when the stroke lies in the fill tiles (or is absent)
    uint32_t width = 0, height = 0;
    float origin_x = 0, origin_y = 0;  // the marker centre in a tile of offset (0, 0), in tile pixels
    bool tint_fill = false;
    bool tint_stroke = false;
};

struct StampStroke {
    RasterStroke stroke;
    Paint paint;
};

// How the tiles are coloured: untinted tiles carry the node's own paints (the
// fill and the stroke in one tile); with per-marker colours the fill is
// tinted, or the stroke when there is no fill.
enum class StampTint : uint8_t { None, Fill, Stroke };

// Rasterises the template (flattened for t) under the linear part of t. None
// when a tile side would leave 1..96 pixels or the transform is unusable. The
// tile reaches 1.5 px beyond the path, plus the stroke's own reach.
std::optional<StampTiles> build_stamp_tiles(const FlatPath& tpl, const std::optional<Paint>& fill,
                                            const std::optional<StampStroke>& stroke, tessivor_core::FillRule rule,
                                            StampTint tint, const Transform& t);

// Where a marker's tile goes: its top-left target pixel and the tile index.
struct StampPlacement {
    int32_t x = 0, y = 0;
    uint32_t tile = 0;
};

// The placement of the marker whose centre lies at device (x, y): the nearest
// point of the sub-pixel grid.
StampPlacement place_stamp(const StampTiles& tiles, double x, double y);

// A window of premultiplied pixels, `width` x `height`, whose rows lie
// `stride` pixels apart; the clip mask (if any) is laid out the same way.
struct BlitWindow {
    uint8_t* pixels = nullptr;
    const uint8_t* mask = nullptr;
    uint32_t width = 0, height = 0;
    size_t stride = 0;
};

// Composites the tile source-over with its top-left pixel at (x, y) of the
// window, clipped to the window, scaled by the mask, and tinted when a colour
// is given (the tile's alpha is then its coverage).
void blit_tile(const BlitWindow& dst, const Raster& tile, int64_t x, int64_t y,
               const std::optional<tessivor_core::Color>& tint);

// Where every marker of a node goes under t, in marker order (the
// placement's parts apart, so that a band scans the rows alone).
struct StampPlacements {
    Transform t;
    std::vector<int32_t> x, y;
    std::vector<uint8_t> tile;
};

StampPlacements place_stamps(const tessivor_core::MarkersNode& node, const StampTiles& tiles, const Transform& t);

// A marker node made ready for stamping under t: made once per render and
// then only read by every band.
struct NodeStamps {
    StampTiles tiles;
    StampPlacements placements;
};

// The stamps of a marker node under t (its template flattened for t); none
// when its tiles cannot be built.
std::optional<NodeStamps> node_stamps(const tessivor_core::MarkersNode& node, const FlatPath& tpl,
                                      const Transform& t);

// Draws every marker of the node whose tile reaches the target, in order.
void draw_stamps(Target& target, const tessivor_core::MarkersNode& node, const StampTiles& tiles,
                 const StampPlacements& placements, const ClipMask* mask);

}  // namespace tessivor_render_raster
