/*
 * Works out how many pixels an embedded image is resampled to. raster_chosen_size measures the
 * destination rectangle's sides under the linear part of the transform, converts them to target
 * pixels at the export dpi, and picks a size per axis with choose. raster_target_size rounds and
 * caps that choice with whole_pixel_size under LongSide::Bound, and reports nothing when the
 * result equals the native size.
 */
#include "scene/raster_size.hpp"

#include <algorithm>
#include <cmath>

#include "base/limits.hpp"
#include "base/numeric.hpp"
#include "scene/scene.hpp"

namespace tessivor_core {

namespace {

constexpr double DEFAULT_DPI = 200.0;
constexpr double POINTS_PER_INCH = 72.0;

// Per axis: downsample to the target, keep a source that already gives a
// pixel per point (or is a single pixel wide), else upsample to the target.
// Comparisons with NaN are false.
double choose(double native, double extent, double target) {
    // Example: a 50 pt side at 200 dpi targets about 138.9 px. A native 500 px is cut to 138.9. A
    // native 100 px is kept, since it already gives at least a pixel per point. A native 30 px is
    // raised to 138.9.
    if (native > target) return target;
    if (native < 2.0 || native >= extent) return native;
    return target;
}

}  // namespace

std::optional<std::pair<double, double>> raster_chosen_size(uint32_t native_width, uint32_t native_height, double x0,
                                                            double y0, double x1, double y1, double a, double b,
                                                            double c, double d, double dpi) {
    const double rw = fmax_nan(x0, x1) - fmin_nan(x0, x1);
    const double rh = fmax_nan(y0, y1) - fmin_nan(y0, y1);
    // Rotation and shear keep the pixel count, scaling changes it.
    const auto [ex, ey] = Transform{a, b, c, d, 0, 0}.side_lengths(rw, rh);
    // A missing, zero, negative or infinite dpi falls back to 200.
    const double eff_dpi = std::isfinite(dpi) && dpi > 0.0 ? dpi : DEFAULT_DPI;
    // Page points to pixels: a side of 72 pt at 144 dpi targets 144 px.
    const double tx = ex * eff_dpi / POINTS_PER_INCH;
    const double ty = ey * eff_dpi / POINTS_PER_INCH;
    const double cw = choose(double(native_width), ex, tx);
    const double ch = choose(double(native_height), ey, ty);
    const auto usable = [](double v) { return std::isfinite(v) && v > 0.0; };
    // A zero native side gives nothing even though choose accepted the other axis.
    if (native_width == 0 || native_height == 0 || !usable(cw) || !usable(ch)) return std::nullopt;
    return std::pair{cw, ch};
}

std::optional<PixelSize> raster_target_size(uint32_t native_width, uint32_t native_height, double x0, double y0,
                                            double x1, double y1, double a, double b, double c, double d,
                                            double dpi) {
    const auto chosen = raster_chosen_size(native_width, native_height, x0, y0, x1, y1, a, b, c, d, dpi);
    if (!chosen) return std::nullopt;
    const PixelSize size = whole_pixel_size(chosen->first, chosen->second, LongSide::Bound);
    // A rounded size equal to the native size means no resampling is needed, so the native pixels
    // are embedded.
    if (size == PixelSize{native_width, native_height}) return std::nullopt;
    return size;
}

PixelSize whole_pixel_size(double width, double height, LongSide long_side) {
    double w = std::max(std::round(width), 1.0);
    double h = std::max(std::round(height), 1.0);
    if (w * h > PIXEL_CAP) {
        // One shared factor keeps the aspect ratio while bringing the product down to about
        // PIXEL_CAP.
        const double s = std::sqrt(PIXEL_CAP / (w * h));
        w = std::max(std::round(w * s), 1.0);
        h = std::max(std::round(h * s), 1.0);
        // Rounding can leave one side at a single pixel while the other is still beyond the cap;
        // only Bound clamps that side.
        if (long_side == LongSide::Bound) {
            if (w == 1.0) h = std::min(h, PIXEL_CAP);
            if (h == 1.0) w = std::min(w, PIXEL_CAP);
        }
    }
    return {saturate_u32(w), saturate_u32(h)};
}

}  // namespace tessivor_core
