#include "render-pdf/image.hpp"

#include <string>

namespace tessivor_render_pdf {

uint32_t add_image(PdfFile& file, const uint8_t* rgba, uint32_t width, uint32_t height) {
    const size_t pixels = size_t(width) * height;
    std::string rgb(pixels * 3, '\0');
    bool translucent = false;
    for (size_t i = 0; i < pixels; ++i) {
        rgb[3 * i] = char(rgba[4 * i]);
        rgb[3 * i + 1] = char(rgba[4 * i + 1]);
        rgb[3 * i + 2] = char(rgba[4 * i + 2]);
        translucent |= rgba[4 * i + 3] != 255;
    }
    const std::string size = "/Width " + std::to_string(width) + "/Height " + std::to_string(height);
    std::string entries = "/Type/XObject/Subtype/Image" + size + "/ColorSpace/DeviceRGB/BitsPerComponent 8";
    if (translucent) {
        std::string alpha(pixels, '\0');
        for (size_t i = 0; i < pixels; ++i) alpha[i] = char(rgba[4 * i + 3]);
        const uint32_t mask = file.add_stream("/Type/XObject/Subtype/Image" + size +
                                                  "/ColorSpace/DeviceGray/BitsPerComponent 8",
                                              alpha, BINARY_LEVEL);
        entries += "/SMask " + ref(mask);
    }
    return file.add_stream(entries, rgb, BINARY_LEVEL);
}

}  // namespace tessivor_render_pdf
