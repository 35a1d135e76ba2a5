#include "render-raster/png_export.hpp"

#include <cmath>

#include "core/numeric.hpp"
#include "render-raster/png.hpp"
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
    return png_encode(raster->pixels, raster->width, raster->height, pixels_per_metre(effective));
}

}  // namespace tessivor_render_raster
