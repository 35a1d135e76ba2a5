/*
 * Renders a sequence of scenes into rasters in parallel and encodes them as an animated PNG or
 * GIF. Both encoders take the first frame's size as the one every frame must have. The APNG path
 * checks each buffer's length and hands views of the pixels to the encoder, then gives the buffers
 * back for reuse. The GIF path rejects sides beyond the format's limit, then quantises each frame
 * in parallel, consuming its pixels.
 */
#include "render-raster/animation.hpp"

#include <cmath>
#include <string>

#include "base/pool.hpp"
#include "base/spare_bytes.hpp"
#include "codec/apng.hpp"
#include "codec/gif.hpp"
#include "codec/png.hpp"
#include "render-raster/png_export.hpp"
#include "render-raster/render.hpp"

namespace tessivor_render_raster {

using tessivor_core::Result;
using tessivor_core::Scene;

Result<std::vector<Raster>> render_frames(std::span<const Scene* const> scenes, double scale) {
    return tessivor_core::pool::map_ordered<Raster>(
        scenes.size(), [&](size_t i) { return render_pixmap(*scenes[i], scale, false); });
}

Result<std::vector<uint8_t>> scenes_to_apng(std::span<const Scene* const> scenes, double dpi, uint16_t delay_num,
                                            uint16_t delay_den, bool infinite) {
    if (scenes.empty()) return tessivor_core::fail("animation needs at least one frame");
    // Scale is device pixels per point. For example, 144 dpi gives a scale of 2.
    const double effective = std::isfinite(dpi) && dpi > 0 ? dpi : 72.0;
    auto frames = render_frames(scenes, effective / 72.0);
    if (!frames) return std::unexpected(frames.error());
    // The first frame sets the size that every other frame is compared against.
    const uint32_t w = (*frames)[0].width, h = (*frames)[0].height;
    for (size_t i = 0; i < frames->size(); ++i) {
        const Raster& f = (*frames)[i];
        if (f.width != w || f.height != h)
            return tessivor_core::fail("every animation frame must be " + std::to_string(w) + " x " +
                                       std::to_string(h) + " px, got " + std::to_string(f.width) + " x " +
                                       std::to_string(f.height) + " at frame " + std::to_string(i));
    }
    // These spans only view the rasters' buffers, so the frames must stay alive until encode_apng
    // returns.
    std::vector<std::span<const uint8_t>> pixels;
    pixels.reserve(frames->size());
    for (size_t i = 0; i < frames->size(); ++i) {
        const Raster& f = (*frames)[i];
        // The row length of w * 4 bytes is computed in 64 bits so that a wide frame cannot
        // overflow it.
        if (auto ok = tessivor_codec::check_frame_len(f.pixels.size(), uint64_t(w) * 4, w, h, "frame " + std::to_string(i)); !ok)
            return std::unexpected(ok.error());
        pixels.push_back(f.pixels);
    }
    auto file = tessivor_codec::encode_apng(pixels, w, h, pixels_per_metre(effective), delay_num, delay_den, infinite);
    // Runs only after encoding, since `pixels` points into these buffers. Moving each buffer out
    // leaves the frames empty.
    for (Raster& f : *frames) tessivor_core::keep_spare_bytes(std::move(f.pixels));
    return file;
}

Result<std::vector<uint8_t>> scenes_to_gif(std::span<const Scene* const> scenes, double scale, uint16_t delay_cs,
                                           bool infinite) {
    using tessivor_codec::GIF_MAX_SIDE;
    using tessivor_codec::GifFrame;
    if (scenes.empty()) return tessivor_core::fail("animation needs at least one frame");
    auto frames = render_frames(scenes, scale);
    if (!frames) return std::unexpected(frames.error());
    const uint32_t w = (*frames)[0].width, h = (*frames)[0].height;
    // This check must come before the uint16_t casts below, which would otherwise truncate the
    // sides.
    if (w > GIF_MAX_SIDE || h > GIF_MAX_SIDE)
        return tessivor_core::fail("a GIF frame can be at most " + std::to_string(GIF_MAX_SIDE) + " x " +
                                   std::to_string(GIF_MAX_SIDE) + " px; this animation is " + std::to_string(w) +
                                   " x " + std::to_string(h) +
                                   ". Reduce the figure size or the dpi, or save an APNG (`.png`), which has no "
                                   "such limit.");
    // Each task moves out the pixels of its own frame only, so the tasks share no raster, and
    // `frames` holds no pixels afterwards.
    auto quantized = tessivor_core::pool::map_ordered<GifFrame>(frames->size(), [&](size_t i) -> Result<GifFrame> {
        Raster& f = (*frames)[i];
        // The size check is repeated here per frame. Frame 0 always passes it.
        if (f.width != w || f.height != h)
            return tessivor_core::fail("every animation frame must be " + std::to_string(w) + " x " +
                                       std::to_string(h) + " px, got " + std::to_string(f.width) + " x " +
                                       std::to_string(f.height));
        // The raster is not needed afterwards: quantised in place.
        return tessivor_codec::quantize_frame(std::move(f.pixels), uint16_t(w), uint16_t(h), delay_cs);
    });
    if (!quantized) return std::unexpected(quantized.error());
    return tessivor_codec::encode_gif(uint16_t(w), uint16_t(h), *quantized, infinite);
}

}  // namespace tessivor_render_raster
