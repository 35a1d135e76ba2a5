// PNG row filtering of 8-bit scanlines: RGBA (4 bytes per pixel) for PNG
// files; RGB and gray (3 and 1) for the predicted images of PDF files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessivor_codec {

// Writes filter type `type` (0 None .. 4 Paeth) of row `cur` (prev: the row above) into out;
// `bpp` (1, 3 or 4) bytes per pixel.
void apply_filter(uint8_t type, const uint8_t* cur, const uint8_t* prev, uint8_t* out, size_t row_bytes,
                  size_t bpp = 4);

// Chooses the filter of an RGBA row `cur` (prev: the row above) and writes the
// filter byte and the filtered row into slot (row_bytes + 1 bytes).
void filter_row(const uint8_t* cur, const uint8_t* prev, uint8_t* slot, size_t row_bytes);

// One filter byte plus the filtered row per row, each row with the filter of
// least absolute signed sum (ties to the lower filter). `parallel` false keeps
// the work on the calling thread. `bpp` as for apply_filter.
std::vector<uint8_t> filter_scanlines(std::span<const uint8_t> pixels, size_t row_bytes, size_t rows,
                                      bool parallel = true, size_t bpp = 4);

}  // namespace tessivor_codec
