// Shared immutable buffers. Their address is their identity in caches.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tessivor_core {

using SharedBytes = std::shared_ptr<const std::vector<uint8_t>>;
using SharedFloats = std::shared_ptr<const std::vector<float>>;

inline SharedBytes share(std::vector<uint8_t> bytes) {
    return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}
inline SharedFloats share(std::vector<float> values) {
    return std::make_shared<const std::vector<float>>(std::move(values));
}

}  // namespace tessivor_core
