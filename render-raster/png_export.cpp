#include "render-raster/png_export.hpp"

#include <cmath>

#include "codec/png.hpp"
#include "core/numeric.hpp"
#include "render-raster/render.hpp"

namespace tessivor_render_raster {

void unpremultiply(std::vector<uint8_t>& pixels) {
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const uint8_t a = pixels[i + 3];
        if (a == 255) continue;
        const double f = double(a) / 255.0;
        for (size_t c = 0; c < 3; ++c) {
            const double v = double(pixels[i + c]) / f + 0.5;
            pixels[i + c] = std::isnan(v) ? 0 : uint8_t(std::clamp(v, 0.0, 255.0));
        }
    }
}

uint32_t pixels_per_metre(double dpi) { return tessivor_core::saturate_u32(std::round(dpi / 0.0254)); }

tessivor_core::Result<std::vector<uint8_t>> scene_to_png(const tessivor_core::Scene& scene, double dpi,
                                                         bool transparent) {
    const double effective = std::isfinite(dpi) && dpi > 0 ? dpi : 72.0;
    auto raster = render_pixmap(scene, effective / 72.0, transparent);
    if (!raster) return std::unexpected(raster.error());
    if (transparent) unpremultiply(raster->pixels);
    const uint32_t w = raster->width, h = raster->height;
    const uint64_t row_bytes = uint64_t(w) * 4;
    if (auto ok = tessivor_codec::check_frame_len(raster->pixels.size(), row_bytes, w, h, "pixel buffer"); !ok)
        return std::unexpected(ok.error());
    const std::vector<uint8_t> zlib = tessivor_codec::frame_zlib(raster->pixels, size_t(row_bytes), h);
    std::vector<uint8_t>().swap(raster->pixels);  // no longer needed: keep the peak memory down
    return tessivor_codec::png_file(w, h, pixels_per_metre(effective), zlib);
}

}  // namespace tessivor_render_raster
