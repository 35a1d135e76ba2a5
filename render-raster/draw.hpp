// Drawing one scene node into a band: paths, glyph runs, images, marker sets
// and groups with their clip masks and opacity layers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

#include "render-raster/glyphs.hpp"
#include "render-raster/raster.hpp"
#include "render-raster/rasterize.hpp"
#include "render-raster/stamps.hpp"
#include "scene/scene.hpp"

namespace tessivor_render_raster {

// Resources every band of a banded render would otherwise build again, made
// once before the bands start and then only read.
struct RenderCache {
    // (identity of the image's RGBA buffer, target width, target height) -> premultiplied raster
    std::map<std::tuple<const void*, uint32_t, uint32_t>, Raster> images;
    // identity of a large path node -> its prepared fill and stroke
    struct PreparedNode {
        std::optional<PreparedPath> fill, stroke;
    };
    std::map<const void*, PreparedNode> paths;
    // identity of a face's font bytes -> the face opened for outlines (read by every band at once)
    std::map<const void*, std::shared_ptr<const GlyphOutlines>> faces;
    // identity of a group -> the device rows its content can reach (a band
    // off them skips the group, its mask and its layer)
    struct Rows {
        double lo, hi;
    };
    std::map<const void*, Rows> groups;
    // identity of a marker node of at least STAMP_MIN_MARKERS markers -> its stamps
    std::map<const void*, NodeStamps> stamps;
};

// The device rows a node other than a group can put pixels on, under t (a
// conservative range; everything when unknown).
RenderCache::Rows node_rows(const tessivor_core::Node& node, const Transform& t, const RenderCache& cache);

// Device pixels beyond the raster within which a path reaches the
// rasteriser as given; one reaching farther is cut to the raster and this
// margin (and a stroke's reach) first, and its curves flattened to within
// CUT_FLATNESS device pixels there.
inline constexpr double RASTER_MARGIN = 16384;
inline constexpr double CUT_FLATNESS = 0.05;

// The fill and stroke of a path node under t, ready for drawing on a raster
// covering `raster` (device coordinates), `pixels_per_point` device pixels
// to a point of the page.
RenderCache::PreparedNode prepare_path_node(const tessivor_core::PathNode& node, const Transform& t,
                                            const ClipBox& raster, double pixels_per_point);

// Path nodes with at least this many elements are prepared once per banded render.
inline constexpr size_t PREPARE_ONCE_ELEMENTS = 256;

void render_node(Target& target, const tessivor_core::Node& node, const Transform& t, const ClipMask* mask,
                 const RenderCache* cache);

// The size an image is resampled to before it is drawn under t.
std::pair<uint32_t, uint32_t> device_image_size(const tessivor_core::ImageNode& node, const Transform& t);

// The image at w x h, premultiplied; none when it has no pixels or a malformed buffer.
std::optional<Raster> image_pixmap(const tessivor_core::ImageData& image, uint32_t w, uint32_t h);

// Draws a marker set (one template at many offsets).
void render_markers(Target& target, const tessivor_core::MarkersNode& node, const Transform& t,
                    const ClipMask* mask, const RenderCache* cache);

}  // namespace tessivor_render_raster
