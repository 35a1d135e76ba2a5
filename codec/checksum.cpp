#include "codec/checksum.hpp"

#include <zlib.h>

#include <algorithm>

namespace tessivor_codec {

namespace {

// zlib's lengths are 32-bit: feeds the data in pieces.
template <class Update>
uLong in_pieces(std::span<const uint8_t> data, uLong value, Update update) {
    while (!data.empty()) {
        const size_t n = std::min<size_t>(data.size(), 1u << 30);
        value = update(value, data.data(), uInt(n));
        data = data.subspan(n);
    }
    return value;
}

}  // namespace

uint32_t crc32_of(std::span<const uint8_t> data) { return uint32_t(in_pieces(data, crc32(0L, Z_NULL, 0), crc32)); }

uint32_t crc32_continue(uint32_t crc, std::span<const uint8_t> data) { return uint32_t(in_pieces(data, crc, crc32)); }

uint32_t crc32_combine_of(uint32_t first, uint32_t second, size_t second_length) {
    return uint32_t(crc32_combine(first, second, z_off_t(second_length)));
}

uint32_t adler32_combine_of(uint32_t first, uint32_t second, size_t second_length) {
    return uint32_t(adler32_combine(first, second, z_off_t(second_length)));
}

uint32_t adler32_of(std::span<const uint8_t> data) {
    return uint32_t(in_pieces(data, adler32(0L, Z_NULL, 0), adler32));
}

}  // namespace tessivor_codec
