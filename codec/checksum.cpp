#include "codec/checksum.hpp"

#include <libdeflate.h>
#include <zlib.h>

namespace tessivor_codec {

// libdeflate's checksums use the processor's vector and carry-less multiply
// instructions where it has them, several times faster than zlib's; zlib
// combines them.
uint32_t crc32_of(std::span<const uint8_t> data) { return libdeflate_crc32(0, data.data(), data.size()); }

uint32_t crc32_continue(uint32_t crc, std::span<const uint8_t> data) {
    return libdeflate_crc32(crc, data.data(), data.size());
}

uint32_t crc32_combine_of(uint32_t first, uint32_t second, size_t second_length) {
    return uint32_t(crc32_combine(first, second, z_off_t(second_length)));
}

uint32_t adler32_combine_of(uint32_t first, uint32_t second, size_t second_length) {
    return uint32_t(adler32_combine(first, second, z_off_t(second_length)));
}

uint32_t adler32_of(std::span<const uint8_t> data) { return libdeflate_adler32(1, data.data(), data.size()); }

}  // namespace tessivor_codec
