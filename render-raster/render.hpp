// The raster renderer's entry: a whole scene to a premultiplied RGBA8 raster,
// in parallel bands for large, busy pictures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "render-raster/draw.hpp"
#include "render-raster/raster.hpp"
#include "scene/scene.hpp"

namespace tessivor_render_raster {

// Told about a render as it goes: once the raster exists (before anything is
// drawn), then once per band, on the worker that drew it, when the band's rows
// are final. Bands finish in any order and several at once.
class RenderObserver {
public:
    virtual void begin(const Raster& raster) = 0;
    // Rows [y0, y1) of `pixels` (the whole raster's bytes) are final; the
    // observer may change those rows.
    virtual void rows_done(uint8_t* pixels, uint32_t y0, uint32_t y1) = 0;

protected:
    ~RenderObserver() = default;
};

// Renders the scene at `scale` device pixels per point on a white page (or a
// transparent one). Fails with the size-limit text or the not-creatable text.
tessivor_core::Result<Raster> render_pixmap(const tessivor_core::Scene& scene, double scale, bool transparent,
                                            RenderObserver* observer = nullptr);

// The raster size for a page at a scale (after the scale fallback).
std::pair<uint32_t, uint32_t> raster_size(double width, double height, double scale);

// The error text for a raster that is too large or cannot be created, if any.
std::optional<std::string> raster_size_error(uint32_t width, uint32_t height);

// Whether a render of that size and work estimate is split into bands.
bool is_banded(uint32_t width, uint32_t height, uint64_t work);

// Rows per band and number of bands: at most 32 rows per band when banded.
struct Banding {
    uint32_t rows_per_band;
    uint32_t bands;
};
Banding banding_for(uint32_t height);

// A rough count of the work of drawing the nodes under t.
uint64_t scene_work(const std::vector<tessivor_core::Node>& nodes, const Transform& t);

// `box`: the raster's device coordinates.
void build_render_cache(const std::vector<tessivor_core::Node>& nodes, const Transform& t, const ClipBox& box,
                        RenderCache& cache);

// Draws the scene into `pixels` (width x height x 4 bytes) band by band.
void render_pixmap_banded(const tessivor_core::Scene& scene, std::vector<uint8_t>& pixels, uint32_t width,
                          uint32_t height, bool transparent, const Transform& base, uint32_t rows_per_band,
                          const RenderCache* cache, RenderObserver* observer = nullptr);

}  // namespace tessivor_render_raster
