// Image objects: 8-bit RGB, with the alpha as a soft mask only when some
// pixel is not fully opaque.
#pragma once

#include <cstdint>

#include "render-pdf/file.hpp"

namespace tessivor_render_pdf {

// Adds the image object for `rgba` (width * height * 4 bytes, straight
// alpha) and returns its number.
uint32_t add_image(PdfFile& file, const uint8_t* rgba, uint32_t width, uint32_t height);

}  // namespace tessivor_render_pdf
