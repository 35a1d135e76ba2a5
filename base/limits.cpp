/*
 * Builds the message for a call refused for exceeding ALLOC_LIMIT.
 */
#include "base/limits.hpp"

#include "base/format.hpp"

namespace tessivor_core {

std::string alloc_limit_message(std::string_view what, double bytes, std::string_view advice) {
    // Gives, for example, "raster (6.3 GB, limit 4 GB); advice".
    return std::string(what) + " (" + format_fixed(bytes / 1e9, 1) + " GB, limit " + format_fixed(ALLOC_LIMIT / 1e9, 0) +
           " GB); " + std::string(advice);
}

}  // namespace tessivor_core
