// How many pixels an image gets. Embedded in a vector document: enough for the
// export resolution at the size the image finally covers on the page, never
// more than the source needs, never an absurd amount (the PDF and SVG
// writers, each with its own current transform and dpi). The rounding and the
// cap are also the rasteriser's, for the size it draws an image at.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace tessivor_core {

struct PixelSize {
    uint32_t width = 0, height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// What to do with a side that stays beyond the cap when the other is down to
// one pixel.
enum class LongSide { Bound, Keep };

// A target size in whole pixels: each side rounded, at least 1, and when the
// two hold more than PIXEL_CAP pixels, both scaled down by one factor to about
// that many. A very elongated target leaves one side at a single pixel while
// the other can stay far beyond the cap: LongSide::Bound bounds that side to
// the cap as well; LongSide::Keep leaves it (the rasteriser's rule, whose
// images beyond its widest row are then not drawn). Sides must be finite and
// positive.
PixelSize whole_pixel_size(double width, double height, LongSide long_side);

// The size per axis that raster_target_size rounds and caps; nothing when
// the native pixels are embedded whatever (an empty image, or a size that is
// not a finite positive number).
std::optional<std::pair<double, double>> raster_chosen_size(uint32_t native_width, uint32_t native_height, double x0,
                                                            double y0, double x1, double y1, double a, double b,
                                                            double c, double d, double dpi);

// The size to resample the image to, or nothing to embed the native pixels.
// (x0, y0, x1, y1) is the destination rectangle, a..d the linear part of the
// current transform (page points per local unit), dpi the export resolution
// as the caller gave it (unusable values mean 200).
std::optional<PixelSize> raster_target_size(uint32_t native_width, uint32_t native_height, double x0, double y0,
                                            double x1, double y1, double a, double b, double c, double d,
                                            double dpi);

}  // namespace tessivor_core
