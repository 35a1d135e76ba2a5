/*
 * Throws broken invariants as InternalError carrying the caller's location.
 */
#include "base/error.hpp"

namespace tessivor_core {

void internal_error(std::string message, std::source_location where) {
    throw InternalError(std::move(message), where);
}

}  // namespace tessivor_core
