#include "base/spare_bytes.hpp"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/buffer.hpp"

namespace tessivor_core {

namespace {

struct Spares {
    std::mutex mutex;
    std::deque<std::vector<uint8_t>> kept;  // oldest first
    size_t bytes = 0;
};

// glibc serves a request of at least its mmap threshold with fresh pages from
// the kernel and gives the heap's free top back once it exceeds its trim
// threshold. Both start small (128 KiB) and rise only when a large block is
// freed, up to 32 and 64 MiB; with the export buffers kept, that may never
// happen, and the rasteriser's cells of every export, a few to tens of
// megabytes, would be faulted in afresh each time. So they are set once to
// where glibc itself would let them rise, unless the user has tuned them.
void settle_allocator() {
#if defined(__GLIBC__)
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (std::getenv("MALLOC_MMAP_THRESHOLD_") || std::getenv("MALLOC_TRIM_THRESHOLD_") ||
        (tunables && std::strstr(tunables, "glibc.malloc.")))
        return;
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

Spares& spares() {
    static Spares s = [] {
        settle_allocator();
        return Spares{};
    }();
    return s;
}

}  // namespace

std::vector<uint8_t> spare_bytes(size_t size) {
    std::vector<uint8_t> out;
    if (size >= SPARE_MIN) {
        Spares& s = spares();
        std::lock_guard lock(s.mutex);
        auto best = s.kept.end();
        for (auto it = s.kept.begin(); it != s.kept.end(); ++it)
            if (it->capacity() >= size && (best == s.kept.end() || it->capacity() < best->capacity())) best = it;
        if (best != s.kept.end()) {
            out = std::move(*best);
            s.bytes -= out.capacity();
            s.kept.erase(best);
        }
    }
    if (out.capacity() < size) {
        out.reserve(size);
        advise_huge_pages(out.data(), size);
    }
    out.resize(size);  // zeroes only the bytes past the buffer's earlier size
    return out;
}

void keep_spare_bytes(std::vector<uint8_t> bytes) {
    const size_t capacity = bytes.capacity();
    if (capacity < SPARE_MIN || capacity > SPARE_BYTES) return;
    std::deque<std::vector<uint8_t>> dropped;  // freed once the lock is released
    {
        Spares& s = spares();
        std::lock_guard lock(s.mutex);
        while (!s.kept.empty() && (s.kept.size() >= SPARE_COUNT || s.bytes + capacity > SPARE_BYTES)) {
            s.bytes -= s.kept.front().capacity();
            dropped.push_back(std::move(s.kept.front()));
            s.kept.pop_front();
        }
        s.bytes += capacity;
        s.kept.push_back(std::move(bytes));
    }
}

SpareCount spare_bytes_kept() {
    Spares& s = spares();
    std::lock_guard lock(s.mutex);
    return {s.kept.size(), s.bytes};
}

}  // namespace tessivor_core
