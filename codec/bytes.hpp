// Big-endian integers appended to a byte buffer, as the zlib and PNG formats
// store them.
#pragma once

#include <cstdint>
#include <vector>

namespace tessivor_codec {

inline void put_be16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

inline void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    put_be16(out, uint16_t(v >> 16));
    put_be16(out, uint16_t(v));
}

}  // namespace tessivor_codec
