/*
 * Converts straight-alpha RGBA pixels into a PDF image XObject: the colour goes into an 8-bit
 * DeviceRGB stream, and the alpha goes into a separate DeviceGray soft-mask stream only when some
 * pixel is not fully opaque. Both streams pass through `predicted`, which filters their rows the
 * PNG way and appends the matching DecodeParms to that stream's dictionary entries.
 */
#include "render-pdf/image.hpp"

#include <string>
#include <vector>

#include "codec/png_filter.hpp"

namespace tessivor_render_pdf {

namespace {

// The samples with a PNG filter chosen per row, and the parameters that undo it.
std::string predicted(const std::vector<uint8_t>& samples, uint32_t width, uint32_t height, size_t bpp,
                      std::string& entries) {
    // Each row is width * bpp bytes, so an RGB image 10 pixels wide has 30-byte rows and its alpha
    // mask has 10-byte rows.
    const std::vector<uint8_t> rows = tessivor_codec::filter_scanlines(samples, size_t(width) * bpp, height, false, bpp);
    entries += "/DecodeParms<</Predictor 15/Colors " + std::to_string(bpp) +
               "/BitsPerComponent 8/Columns " + std::to_string(width) + ">>";
    return std::string(reinterpret_cast<const char*>(rows.data()), rows.size());
}

}  // namespace

uint32_t add_image(PdfFile& file, const uint8_t* rgba, uint32_t width, uint32_t height) {
    // Widening to size_t before multiplying keeps large sizes, such as 70000 x 70000, from
    // wrapping in 32 bits.
    const size_t pixels = size_t(width) * height;
    std::vector<uint8_t> rgb(pixels * 3);
    bool translucent = false;
    for (size_t i = 0; i < pixels; ++i) {
        rgb[3 * i] = rgba[4 * i];
        rgb[3 * i + 1] = rgba[4 * i + 1];
        rgb[3 * i + 2] = rgba[4 * i + 2];
        // A single alpha below 255 is enough to make the image need a mask.
        translucent |= rgba[4 * i + 3] != 255;
    }
    const std::string size = "/Width " + std::to_string(width) + "/Height " + std::to_string(height);
    std::string entries = "/Type/XObject/Subtype/Image" + size + "/ColorSpace/DeviceRGB/BitsPerComponent 8";
    if (translucent) {
        std::vector<uint8_t> alpha(pixels);
        for (size_t i = 0; i < pixels; ++i) alpha[i] = rgba[4 * i + 3];
        std::string mask_entries = "/Type/XObject/Subtype/Image" + size + "/ColorSpace/DeviceGray/BitsPerComponent 8";
        const std::string mask = predicted(alpha, width, height, 1, mask_entries);
        // The mask stream is added first because the image dictionary needs its object number for
        // the /SMask reference.
        entries += "/SMask " + ref(file.add_stream(mask_entries, mask, BINARY_LEVEL));
    }
    // The image's DecodeParms are appended after any /SMask entry, and the rows have 3 colours per
    // pixel.
    const std::string data = predicted(rgb, width, height, 3, entries);
    return file.add_stream(entries, data, BINARY_LEVEL);
}

}  // namespace tessivor_render_pdf
