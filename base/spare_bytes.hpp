// Large byte buffers kept between exports. glibc gives a buffer of many
// megabytes back to the kernel when it is freed, and the next export of the
// same figure faults every page of a new one in again: thousands of faults
// per export, taken by all the workers at once. A few such buffers are kept
// here instead, within a bound, and handed out again; the allocator's own
// settings, which belong to the host, are left as they are. Safe from several
// threads at once: one mutex guards what is kept, and a buffer is only ever
// held by one export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessivor_core {

// Buffers smaller than this are left to the allocator, which recycles them
// itself; at most SPARE_COUNT buffers of at most SPARE_BYTES in all are kept.
inline constexpr size_t SPARE_MIN = size_t(1) << 20;
inline constexpr size_t SPARE_COUNT = 8;
inline constexpr size_t SPARE_BYTES = size_t(128) << 20;

// `size` bytes of unspecified contents: the smallest kept buffer that holds
// them, or a new one (then zero, and advised into huge pages).
std::vector<uint8_t> spare_bytes(size_t size);

// Keeps a buffer for a later spare_bytes when it is large enough and the
// bound allows, making room by freeing the buffers kept longest; frees it
// otherwise.
void keep_spare_bytes(std::vector<uint8_t> bytes);

// What is kept: the number of buffers and their capacity in all.
struct SpareCount {
    size_t buffers = 0;
    size_t bytes = 0;
};
SpareCount spare_bytes_kept();

}  // namespace tessivor_core
