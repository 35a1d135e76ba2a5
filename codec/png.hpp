// The PNG (and APNG) writer: chunk framing around the filtered rows' zlib
// stream, filtering and deflate both in parallel on the pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "codec/deflate.hpp"

namespace tessivor_codec {

inline constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// The longest chunk data the PNG format allows.
inline constexpr size_t PNG_MAX_CHUNK = 0x7FFFFFFF;

// Appends length, type, data and CRC-32.
void write_chunk(std::vector<uint8_t>& out, std::string_view type, std::span<const uint8_t> data);
void write_ihdr(std::vector<uint8_t>& out, uint32_t width, uint32_t height);  // RGBA8, no interlace
void write_phys(std::vector<uint8_t>& out, uint32_t pixels_per_metre);
void write_fctl(std::vector<uint8_t>& out, uint32_t sequence, uint32_t width, uint32_t height, uint16_t delay_num,
                uint16_t delay_den);
// Writes a zlib stream as consecutive chunks of `type` ("IDAT"), one chunk
// unless the stream exceeds max_chunk bytes.
void write_data_chunks(std::vector<uint8_t>& out, std::string_view type, std::span<const uint8_t> zlib,
                       size_t max_chunk = PNG_MAX_CHUNK);

// Checks that a pixel buffer holds row_bytes x height bytes; `what` names it
// in the error ("pixel buffer", "frame 3").
tessivor_core::Result<void> check_frame_len(size_t len, uint64_t row_bytes, uint32_t width, uint32_t height,
                                            std::string_view what);

// The zlib stream of one image's filtered rows (codec/png_filter.hpp).
std::vector<uint8_t> frame_zlib(std::span<const uint8_t> pixels, size_t row_bytes, size_t rows, bool parallel = true,
                                size_t chunk = DEFLATE_CHUNK);

// Frames a still image's zlib stream: signature, IHDR, pHYs when
// pixels_per_metre is given, IDAT, IEND.
std::vector<uint8_t> png_file(uint32_t width, uint32_t height, std::optional<uint32_t> pixels_per_metre,
                              std::span<const uint8_t> zlib);

// The same around the level-6 zlib stream of these deflated pieces, without
// joining them into one stream first.
std::vector<uint8_t> png_file(uint32_t width, uint32_t height, std::optional<uint32_t> pixels_per_metre,
                              const std::vector<DeflatedChunk>& pieces);

// A whole PNG file of straight-alpha RGBA8 pixels: signature, IHDR, pHYs when
// pixels_per_metre is given, IDAT, IEND. `parallel` false keeps the work on the
// calling thread.
tessivor_core::Result<std::vector<uint8_t>> png_encode(std::span<const uint8_t> rgba, uint32_t width,
                                                       uint32_t height, std::optional<uint32_t> pixels_per_metre,
                                                       bool parallel = true);

}  // namespace tessivor_codec
