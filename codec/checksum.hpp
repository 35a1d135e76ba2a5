// The checksums of the zlib and PNG formats, over buffers of any length.
#pragma once

#include <cstdint>
#include <span>

namespace tessivor_codec {

// CRC-32 of the bytes (as in PNG chunks and gzip).
uint32_t crc32_of(std::span<const uint8_t> data);

// The CRC-32 of the bytes following those whose CRC-32 is crc.
uint32_t crc32_continue(uint32_t crc, std::span<const uint8_t> data);

// The checksum of two runs of bytes one after the other, from the checksum of
// each and the length of the second.
uint32_t crc32_combine_of(uint32_t first, uint32_t second, size_t second_length);
uint32_t adler32_combine_of(uint32_t first, uint32_t second, size_t second_length);

// Adler-32 of the bytes (as at the end of a zlib stream).
uint32_t adler32_of(std::span<const uint8_t> data);

}  // namespace tessivor_codec
