/*
 * Marks the whole 2 MiB pages inside a buffer for transparent huge pages.
 */
#include "base/buffer.hpp"

#include <sys/mman.h>

namespace tessivor_core {

void advise_huge_pages(void* data, size_t bytes) {
    constexpr uintptr_t HUGE_PAGE = uintptr_t(2) << 20;
    if (bytes < 2 * HUGE_PAGE) return;
    // Begin rounds up and end rounds down, so only whole pages inside the buffer are advised; the
    // madvise result is ignored.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(HUGE_PAGE - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace tessivor_core
