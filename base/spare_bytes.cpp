/*
 * Keeps large byte buffers in one process-wide store guarded by a mutex: spare_bytes takes the
 * smallest kept buffer that fits, and keep_spare_bytes returns a buffer to the back, dropping the
 * oldest ones first to stay within the count and byte bounds.
 */
#include "base/spare_bytes.hpp"

#include <deque>
#include <mutex>

#include "base/buffer.hpp"

namespace tessivor_core {

namespace {

struct Spares {
    std::mutex mutex;
    std::deque<std::vector<uint8_t>> kept;  // oldest first
    size_t bytes = 0;
};

Spares& spares() {
    static Spares s;
    return s;
}

}  // namespace

std::vector<uint8_t> spare_bytes(size_t size) {
    std::vector<uint8_t> out;
    if (size >= SPARE_MIN) {
        Spares& s = spares();
        std::lock_guard lock(s.mutex);
        // Best fit: the smallest capacity that still holds size. The strict comparison keeps the
        // earlier, older buffer when two capacities are equal.
        auto best = s.kept.end();
        for (auto it = s.kept.begin(); it != s.kept.end(); ++it)
            if (it->capacity() >= size && (best == s.kept.end() || it->capacity() < best->capacity())) best = it;
        if (best != s.kept.end()) {
            out = std::move(*best);
            s.bytes -= out.capacity();
            s.kept.erase(best);
        }
    }
    // A reused buffer already has the capacity, so only a newly allocated one is reserved and
    // advised into huge pages.
    if (out.capacity() < size) {
        out.reserve(size);
        advise_huge_pages(out.data(), size);
    }
    out.resize(size);  // zeroes only the bytes past the buffer's earlier size
    return out;
}

void keep_spare_bytes(std::vector<uint8_t> bytes) {
    const size_t capacity = bytes.capacity();
    // A buffer larger than the whole byte bound could never fit, so it is freed without taking the
    // lock.
    if (capacity < SPARE_MIN || capacity > SPARE_BYTES) return;
    std::deque<std::vector<uint8_t>> dropped;  // freed once the lock is released
    {
        Spares& s = spares();
        std::lock_guard lock(s.mutex);
        // With SPARE_COUNT buffers already kept, a ninth pushes out the oldest first. More are
        // dropped while the bytes would still exceed SPARE_BYTES.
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
