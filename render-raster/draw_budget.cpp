/*
 * Keeps the shared free count under one mutex, and give wakes every waiter so that each one checks
 * it again.
 */
#include "render-raster/draw_budget.hpp"

#include <cstdint>

namespace tessivor_render_raster {

size_t DrawBudget::take(size_t bytes) {
    std::unique_lock hold(lock_);
    // A 700-byte ask against a 900-byte total exceeds 600, so the total becomes 1050 and free
    // gains 150.
    if (bytes > total_ / 3 * 2) {
        const size_t grown = bytes > SIZE_MAX / 2 ? SIZE_MAX : bytes + bytes / 2;
        free_ += grown - total_;
        total_ = grown;
    }
    freed_.wait(hold, [&] { return free_ >= bytes; });
    free_ -= bytes;
    return bytes;
}

void DrawBudget::give(size_t bytes) {
    {
        std::lock_guard hold(lock_);
        free_ += bytes;
    }
    freed_.notify_all();
}

}  // namespace tessivor_render_raster
