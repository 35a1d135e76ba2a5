// Base64 with the standard alphabet and "=" padding, without line breaks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessivor_codec {

void append_base64(std::string& out, const uint8_t* data, size_t size);

inline void append_base64(std::string& out, const std::vector<uint8_t>& data) {
    append_base64(out, data.data(), data.size());
}

}  // namespace tessivor_codec
