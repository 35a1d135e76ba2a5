/*
 * Renders a scene to PNG bytes without holding a second copy of the image. PngRows watches the
 * render: begin sizes a FrameStream for the raster and must come before rows_done, which filters
 * and deflates each finished band of rows. When the output is transparent, each band is first
 * turned from premultiplied to straight alpha. Afterwards the buffer length is checked, the buffer
 * is handed on for reuse, and the deflated pieces are wrapped into a PNG.
 */
#include "render-raster/png_export.hpp"

#include <cmath>
#include <optional>

#include "base/numeric.hpp"
#include "base/spare_bytes.hpp"
#include "codec/frame_stream.hpp"
#include "codec/png.hpp"
#include "render-raster/render.hpp"

namespace tessivor_render_raster {

namespace {

void unpremultiply_bytes(uint8_t* pixels, size_t bytes) {
    for (size_t i = 0; i + 3 < bytes; i += 4) {
        const uint8_t a = pixels[i + 3];
        // Opaque pixels are the same in both forms. Skipping them also avoids dividing by 1.
        if (a == 255) continue;
        const double f = double(a) / 255.0;
        for (size_t c = 0; c < 3; ++c) {
            // Example: a = 128 gives f ≈ 0.502, so 64 becomes 128. For a = 0, a zero channel gives
            // NaN and is written as 0, and any other channel is clamped to 255.
            const double v = double(pixels[i + c]) / f + 0.5;
            pixels[i + c] = std::isnan(v) ? 0 : uint8_t(std::clamp(v, 0.0, 255.0));
        }
    }
}

}  // namespace

void unpremultiply(std::vector<uint8_t>& pixels) { unpremultiply_bytes(pixels.data(), pixels.size()); }

namespace {

// Filters and deflates each band's rows as soon as the band is drawn.
class PngRows final : public RenderObserver {
public:
    explicit PngRows(bool transparent) : transparent_(transparent) {}
    void begin(const Raster& raster) override {
        row_bytes_ = size_t(raster.width) * 4;
        stream_.emplace(row_bytes_, raster.height);
    }
    void rows_done(uint8_t* pixels, uint32_t y0, uint32_t y1) override {
        if (transparent_) unpremultiply_bytes(pixels + y0 * row_bytes_, (y1 - y0) * row_bytes_);
        stream_->rows_ready(pixels, y0, y1);
    }
    const std::vector<tessivor_codec::DeflatedChunk>& pieces() const { return stream_->pieces(); }

private:
    bool transparent_;
    size_t row_bytes_ = 0;
    std::optional<tessivor_codec::FrameStream> stream_;
};

}  // namespace

// An inch is 0.0254 m, so 72 dpi gives 2834.6, which rounds to 2835.
uint32_t pixels_per_metre(double dpi) { return tessivor_core::saturate_u32(std::round(dpi / 0.0254)); }

tessivor_core::Result<std::vector<uint8_t>> scene_to_png(const tessivor_core::Scene& scene, double dpi,
                                                         bool transparent) {
    const double effective = std::isfinite(dpi) && dpi > 0 ? dpi : 72.0;
    PngRows rows(transparent);
    // A scale of 1 means one pixel per point, at 72 dpi.
    auto raster = render_pixmap(scene, effective / 72.0, transparent, &rows);
    if (!raster) return std::unexpected(raster.error());
    const uint32_t w = raster->width, h = raster->height;
    const uint64_t row_bytes = uint64_t(w) * 4;
    if (auto ok = tessivor_codec::check_frame_len(raster->pixels.size(), row_bytes, w, h, "pixel buffer"); !ok)
        return std::unexpected(ok.error());
    // Every row has already been deflated by the observer, so the pixels are no longer needed
    // here.
    tessivor_core::keep_spare_bytes(std::move(raster->pixels));  // for the next export
    return tessivor_codec::png_file(w, h, pixels_per_metre(effective), rows.pieces());
}

}  // namespace tessivor_render_raster
