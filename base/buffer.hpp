// Shared immutable buffers. Their address is their identity in caches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tessivor_core {

using SharedBytes = std::shared_ptr<const std::vector<uint8_t>>;
using SharedFloats = std::shared_ptr<const std::vector<float>>;

// Fresh memory is handed out by the kernel a page at a time on first touch;
// asking for huge pages before a large buffer is first written saves most of
// those faults (a no-op where transparent huge pages are off, and for buffers
// under 4 MB).
void advise_huge_pages(void* data, size_t bytes);

inline SharedBytes share(std::vector<uint8_t> bytes) {
    return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}
inline SharedFloats share(std::vector<float> values) {
    return std::make_shared<const std::vector<float>>(std::move(values));
}

}  // namespace tessivor_core
