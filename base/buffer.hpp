// Shared immutable buffers. Their address is their identity in caches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tessivor_core {

// An allocator whose vectors grow without writing their new items (of a
// trivial type): for a large buffer that the next pass writes whole, so that
// each byte is written once, where that pass runs (the kernel clears fresh
// pages on first touch, in parallel when the pass is).
template <class T>
struct UninitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitAllocator<U>;
    };
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};

// The values of an image's field: sized without being written.
using FieldValues = std::vector<float, UninitAllocator<float>>;

using SharedBytes = std::shared_ptr<const std::vector<uint8_t>>;
using SharedFloats = std::shared_ptr<const FieldValues>;

// Fresh memory is handed out by the kernel a page at a time on first touch;
// asking for huge pages before a large buffer is first written saves most of
// those faults (a no-op where transparent huge pages are off, and for buffers
// under 4 MB).
void advise_huge_pages(void* data, size_t bytes);

inline SharedBytes share(std::vector<uint8_t> bytes) {
    return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}
inline SharedFloats share(FieldValues values) { return std::make_shared<const FieldValues>(std::move(values)); }

}  // namespace tessivor_core
