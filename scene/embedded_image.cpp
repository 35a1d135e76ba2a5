#include "scene/embedded_image.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/limits.hpp"
#include "scene/path_clip.hpp"
#include "scene/raster_size.hpp"

namespace tessivor_core {

namespace {

// Beyond this many pixels per side of the whole resampled image, pixel
// positions would lose whole pixels in double precision: a magnification
// that large gets coarser pixels than the dpi asks.
constexpr double MAX_FULL_SIDE = 0x1p50;

// The whole-pixel range [first, first + count) of a side of `full` pixels
// spanning [0, length) that reaches [lo, hi), with one pixel more each side.
std::pair<uint64_t, uint32_t> pixel_range(double full, double length, double lo, double hi) {
    const double q = length / full;
    const double first = std::clamp(std::floor(lo / q) - 1.0, 0.0, full);
    const double end = std::clamp(std::ceil(hi / q) + 1.0, first, full);
    return {uint64_t(first), uint32_t(std::min(end - first, 4294967295.0))};
}

}  // namespace

std::optional<EmbeddedImage> embedded_image(const ImageNode& node, const Transform& t,
                                            std::span<const ClipBounds> clips, double page_width,
                                            double page_height, double dpi) {
    const ImageData& image = node.image;
    const double x0 = std::min(node.x0, node.x1), x1 = std::max(node.x0, node.x1);
    const double y0 = std::min(node.y0, node.y1), y1 = std::max(node.y0, node.y1);
    // What can show, in the node's space: the rectangle within the page and
    // within the bounds of every clip.
    std::vector<HalfPlane> planes;
    const auto page = box_under(t, 0, 0, page_width, page_height);
    planes.assign(page.begin(), page.end());
    for (const ClipBounds& clip : clips) {
        const std::optional<Transform> back = clip.to_page.inverse();
        if (!back || clip.box.empty()) continue;  // no bound to take from it
        const auto box = box_under(concat(*back, t), clip.box.x0, clip.box.y0, clip.box.x1, clip.box.y1);
        planes.insert(planes.end(), box.begin(), box.end());
    }
    std::vector<Point> shown = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, scratch;
    clip_polygon(shown, planes, scratch);
    Bounds<double> seen;
    for (const Point& p : shown) seen.add(p.x, p.y);
    if (seen.empty()) return std::nullopt;
    const double vx0 = std::max(seen.x0, x0), vx1 = std::min(seen.x1, x1);
    const double vy0 = std::max(seen.y0, y0), vy1 = std::min(seen.y1, y1);
    if (!(vx0 < vx1 && vy0 < vy1)) return std::nullopt;  // a line or a point at most

    // The size the whole image would be resampled to, before rounding (the
    // native size where the rule keeps the native pixels whatever), with the
    // cap on the pixels of the visible part.
    const auto chosen =
        raster_chosen_size(image.width, image.height, node.x0, node.y0, node.x1, node.y1, t.a, t.b, t.c, t.d, dpi);
    double fw = chosen ? chosen->first : double(image.width), fh = chosen ? chosen->second : double(image.height);
    const double rw = x1 - x0, rh = y1 - y0;
    const double shown_pixels = fw * (vx1 - vx0) / rw * (fh * (vy1 - vy0) / rh);
    double k = shown_pixels > PIXEL_CAP ? std::sqrt(PIXEL_CAP / shown_pixels) : 1.0;
    k = std::min({k, MAX_FULL_SIDE / fw, MAX_FULL_SIDE / fh});
    fw = std::max(std::round(fw * k), 1.0);
    fh = std::max(std::round(fh * k), 1.0);
    const auto [wx, ww] = pixel_range(fw, rw, vx0 - x0, vx1 - x0);
    const auto [wy, wh] = pixel_range(fh, rh, vy0 - y0, vy1 - y0);
    if (ww == 0 || wh == 0) return std::nullopt;
    if (wx == 0 && wy == 0 && ww == fw && wh == fh) {
        // Every pixel shows (or lies within a pixel of what shows): the whole
        // image, as the rule says.
        const auto target = raster_target_size(image.width, image.height, node.x0, node.y0, node.x1, node.y1, t.a, t.b,
                                               t.c, t.d, dpi);
        return EmbeddedImage{target ? image.resampled_to(target->width, target->height) : image, x0, y0, x1, y1};
    }
    ImageData pixels = image.window_of(fw, fh, PixelWindow{wx, wy, ww, wh});
    if (!pixels.holds_pixels()) return std::nullopt;
    return EmbeddedImage{std::move(pixels),
                         x0 + double(wx) * (rw / fw),
                         y0 + double(wy) * (rh / fh),
                         x0 + double(wx + ww) * (rw / fw),
                         y0 + double(wy + wh) * (rh / fh)};
}

}  // namespace tessivor_core
