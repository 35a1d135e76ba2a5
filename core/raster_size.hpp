// How many pixels an image embedded in a vector document gets: enough for the
// export resolution at the size the image finally covers on the page, never
// more than the source needs, never an absurd amount. Shared by the PDF and
// SVG writers, each with its own current transform and dpi.
#pragma once

#include <cstdint>
#include <optional>

namespace tessivor_core {

struct PixelSize {
    uint32_t width = 0, height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The size to resample the image to, or nothing to embed the native pixels.
// (x0, y0, x1, y1) is the destination rectangle, a..d the linear part of the
// current transform (page points per local unit), dpi the export resolution
// as the caller gave it (unusable values mean 200).
std::optional<PixelSize> raster_target_size(uint32_t native_width, uint32_t native_height, double x0, double y0,
                                            double x1, double y1, double a, double b, double c, double d,
                                            double dpi);

}  // namespace tessivor_core
