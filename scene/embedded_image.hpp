// The pixels of an image node that a vector document embeds, and where. Only
// what can show is written: the part of the image within the page and every
// enclosing clip, resampled at the export resolution, so that a zoomed or
// very wide image does not become a bitmap too large for readers to draw.
#pragma once

#include <optional>
#include <span>

#include "base/bounds.hpp"
#include "base/transform.hpp"
#include "scene/image.hpp"
#include "scene/scene.hpp"

namespace tessivor_core {

// An enclosing clip: the bounds of its path, in the space that `to_page`
// maps onto the page.
struct ClipBounds {
    Transform to_page;
    Bounds<double> box;
};

// The bitmap to embed and the rectangle (x0, y0)-(x1, y1) it fills, in the
// node's space: the node's rectangle, or for a bitmap cut to what shows, the
// part of it that the cut pixels cover (near the page, where its numbers are
// of the page's size however far the whole image reaches).
struct EmbeddedImage {
    ImageData pixels;
    double x0, y0, x1, y1;
};

// For an image node that draws (image_draws), under the current transform
// `t`, within the clips and a page of page_width x page_height points, at the
// export dpi: nothing when no part of it can show. An image that shows whole
// is embedded as raster_target_size says, filling its rectangle. Of any other,
// only the pixels that reach the visible part (with one pixel around it) are
// made, each as that rule would make it for the whole image, with the pixel
// cap applied to the visible part; they fill the rectangle they cover.
std::optional<EmbeddedImage> embedded_image(const ImageNode& node, const Transform& t,
                                            std::span<const ClipBounds> clips, double page_width,
                                            double page_height, double dpi);

}  // namespace tessivor_core
