// Animations: equally sized scenes rendered in parallel as the frames of an
// APNG (full colour) or a GIF (at most 256 colours per frame).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "render-raster/raster.hpp"
#include "scene/scene.hpp"

namespace tessivor_render_raster {

// Every scene rendered on the opaque white page at `scale`, in parallel, in
// sequence order; when frames fail, the error of the lowest failing one.
tessivor_core::Result<std::vector<Raster>> render_frames(std::span<const tessivor_core::Scene* const> scenes,
                                                         double scale);

// An animated PNG at `dpi` (not finite and positive: 72), every frame shown
// for delay_num / delay_den seconds; `infinite` loops, else plays once.
tessivor_core::Result<std::vector<uint8_t>> scenes_to_apng(std::span<const tessivor_core::Scene* const> scenes,
                                                           double dpi, uint16_t delay_num, uint16_t delay_den,
                                                           bool infinite);

// An animated GIF at `scale` device pixels per point, every frame shown for
// delay_cs hundredths of a second; `infinite` loops, else plays once.
tessivor_core::Result<std::vector<uint8_t>> scenes_to_gif(std::span<const tessivor_core::Scene* const> scenes,
                                                          double scale, uint16_t delay_cs, bool infinite);

}  // namespace tessivor_render_raster
