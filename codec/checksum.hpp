// The checksums of the zlib and PNG formats, over buffers of any length.
#pragma once

#include <cstdint>
#include <span>

namespace tessivor_codec {

// CRC-32 of the bytes (as in PNG chunks and gzip).
uint32_t crc32_of(std::span<const uint8_t> data);

// Adler-32 of the bytes (as at the end of a zlib stream).
uint32_t adler32_of(std::span<const uint8_t> data);

}  // namespace tessivor_codec
