/*
 * Guards shared by the grid functions. check_alloc compares a floating-point byte estimate with
 * ALLOC_LIMIT and returns a Memory error with a hint. check_grid checks that w * h does not
 * overflow and that enough values were given.
 */
#include "analysis/guards.hpp"

#include <string>

#include "base/limits.hpp"

namespace tessivor_analysis {

using tessivor_core::ALLOC_LIMIT;
using tessivor_core::ErrorKind;
using tessivor_core::fail;

tessivor_core::Result<void> check_alloc(std::string_view what, std::string_view size, double bytes) {
    // The negated comparison lets a NaN estimate pass, and a size exactly at the limit is also
    // accepted.
    if (!(bytes > ALLOC_LIMIT)) return {};
    return fail(tessivor_core::alloc_limit_message(std::string(what) + " would allocate " + std::string(size), bytes,
                                                   "reduce the resolution or the bin count"),
                ErrorKind::Memory);
}

tessivor_core::Result<size_t> check_grid(size_t given, size_t w, size_t h, std::string_view what) {
    const std::optional<size_t> product = tessivor_core::checked_mul(w, h);
    if (!product)
        return fail(std::string(what) + ": grid shape " + std::to_string(w) + "x" + std::to_string(h) +
                    " overflows");
    const size_t cells = *product;
    if (given < cells)
        return fail(std::string(what) + ": grid is " + std::to_string(w) + "x" + std::to_string(h) + " = " +
                    std::to_string(cells) + " values but only " + std::to_string(given) +
                    " were given; rows must all be the same length");
    // The result is w * h even when more values were given.
    return cells;
}

}  // namespace tessivor_analysis
