// PNG row filtering of RGBA8 scanlines (4 bytes per pixel).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessivor_codec {

// Writes filter type `type` (0 None .. 4 Paeth) of row `cur` (prev: the row above) into out.
void apply_filter(uint8_t type, const uint8_t* cur, const uint8_t* prev, uint8_t* out, size_t row_bytes);

// One filter byte plus the filtered row per row, each row with the filter of
// least absolute signed sum (ties to the lower filter). `parallel` false keeps
// the work on the calling thread.
std::vector<uint8_t> filter_scanlines(std::span<const uint8_t> pixels, size_t row_bytes, size_t rows,
                                      bool parallel = true);

}  // namespace tessivor_codec
