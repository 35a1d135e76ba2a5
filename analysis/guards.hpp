// The guards shared by the gridded analysis functions: refuse an output buffer
// over the memory limit before allocating it, and a value list too short for
// its grid.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/error.hpp"

namespace tessivor_analysis {

// MemoryError "{what} would allocate {size} (x.x GB, limit 4 GB); ..." when
// bytes exceeds tessivor_core::ALLOC_LIMIT. bytes is formed in floating point by the caller so
// that it cannot wrap.
tessivor_core::Result<void> check_alloc(std::string_view what, std::string_view size, double bytes);

// What one item of a result costs once the binding layer has made it a
// Python object: a float is a 24-byte object (in a 32-byte block) and its list
// slot; a (cx, cy, count) cell is a 3-tuple (64 bytes with its collector
// header), three floats and its list slot. Guards whose limit speaks for the
// whole call count these beside their own buffers.
inline constexpr double RESULT_FLOAT_BYTES = 32 + 8;
inline constexpr double RESULT_TRIPLE_BYTES = 64 + 3 * 32 + 8;

// The cell count w*h, or a ValueError when it overflows or when fewer than
// w*h values were given. Extra values are allowed (the callers ignore them).
tessivor_core::Result<size_t> check_grid(size_t given, size_t w, size_t h, std::string_view what);

}  // namespace tessivor_analysis
