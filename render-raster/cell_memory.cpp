#include "render-raster/cells.hpp"

#include <sys/mman.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace tessivor_render_raster {

namespace {

// Buffers from this size on are mapped pages of their own.
constexpr size_t PAGES_FROM = size_t(1) << 16;

// AGG's cell block: 4096 cells.
constexpr unsigned BLOCK_CELLS = 4096;

// Free blocks the pool keeps for the next draws (32 MiB); blocks freed beyond
// that go back to the system.
constexpr size_t KEPT_BLOCKS = 512;

// Bytes of freed big buffers kept for the next draws, which would otherwise
// fault every page of a new one in again.
constexpr size_t KEPT_PAGES = size_t(64) << 20;

void* map(size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
}

struct BlockPool {
    std::mutex lock;
    std::vector<void*> free;
};

// Big buffers: those handed out with their true sizes, and those kept free
// by size.
struct PagePool {
    std::mutex lock;
    std::map<void*, size_t> taken;
    std::multimap<size_t, void*> free;
    size_t free_bytes = 0;
};

PagePool& pages() {
    static PagePool* p = new PagePool();  // never destroyed: workers may draw at exit
    return *p;
}

BlockPool& pool() {
    static BlockPool* p = [] {
        auto* made = new BlockPool();  // never destroyed: workers may draw at exit
        made->free.reserve(KEPT_BLOCKS);
        return made;
    }();
    return *p;
}

}  // namespace

void* take_pages(size_t bytes) {
    if (bytes < PAGES_FROM) {
        void* p = std::malloc(bytes > 0 ? bytes : 1);
        if (!p) throw std::bad_alloc();
        return p;
    }
    PagePool& pool = pages();
    std::lock_guard hold(pool.lock);
    void* p = nullptr;
    size_t size = bytes;
    if (auto it = pool.free.lower_bound(bytes); it != pool.free.end() && it->first <= 2 * bytes) {
        size = it->first, p = it->second;
        pool.free_bytes -= size;
        pool.free.erase(it);
    } else {
        p = map(bytes);
    }
    pool.taken.emplace(p, size);
    return p;
}

void give_pages(void* p, size_t bytes) {
    if (!p) return;
    if (bytes < PAGES_FROM) return std::free(p);
    PagePool& pool = pages();
    size_t size = bytes;
    {
        std::lock_guard hold(pool.lock);
        if (auto it = pool.taken.find(p); it != pool.taken.end()) {
            size = it->second;
            pool.taken.erase(it);
        }
        // The largest buffers are freed first to make room.
        while (pool.free_bytes + size > KEPT_PAGES && !pool.free.empty() && std::prev(pool.free.end())->first >= size) {
            auto last = std::prev(pool.free.end());
            munmap(last->second, last->first);
            pool.free_bytes -= last->first;
            pool.free.erase(last);
        }
        if (pool.free_bytes + size <= KEPT_PAGES) {
            pool.free.emplace(size, p);
            pool.free_bytes += size;
            return;
        }
    }
    munmap(p, size);
}

}  // namespace tessivor_render_raster

namespace agg {

using tessivor_render_raster::give_pages;
using tessivor_render_raster::take_pages;

cell_aa* pod_allocator<cell_aa>::allocate(unsigned num) {
    if (num != tessivor_render_raster::BLOCK_CELLS) return static_cast<cell_aa*>(take_pages(num * sizeof(cell_aa)));
    auto& pool = tessivor_render_raster::pool();
    {
        std::lock_guard hold(pool.lock);
        if (!pool.free.empty()) {
            void* p = pool.free.back();
            pool.free.pop_back();
            return static_cast<cell_aa*>(p);
        }
    }
    return static_cast<cell_aa*>(tessivor_render_raster::map(num * sizeof(cell_aa)));
}

void pod_allocator<cell_aa>::deallocate(cell_aa* ptr, unsigned num) {
    if (!ptr) return;
    if (num != tessivor_render_raster::BLOCK_CELLS) return give_pages(ptr, num * sizeof(cell_aa));
    auto& pool = tessivor_render_raster::pool();
    {
        std::lock_guard hold(pool.lock);
        if (pool.free.size() < tessivor_render_raster::KEPT_BLOCKS) {
            pool.free.push_back(ptr);
            return;
        }
    }
    munmap(ptr, num * sizeof(cell_aa));
}

cell_aa** pod_allocator<cell_aa*>::allocate(unsigned num) {
    return static_cast<cell_aa**>(take_pages(size_t(num) * sizeof(cell_aa*)));
}

void pod_allocator<cell_aa*>::deallocate(cell_aa** ptr, unsigned num) { give_pages(ptr, size_t(num) * sizeof(cell_aa*)); }

}  // namespace agg
