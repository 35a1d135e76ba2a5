// The rasteriser's cells: their order before the sweep and their memory.
// These specialisations replace AGG's own for the whole library: every file
// that uses AGG's scanline rasteriser includes this header right after AGG's.
//
// Order: AGG sorts each row's cells by column with a quicksort over pointers
// to them; a row of a dense drawing holds tens of thousands of cells over a
// few thousand columns, which a counting sort orders in a few linear passes.
// Cells of one column are summed by the sweep whatever their order, so the
// pixels are the same.
//
// Memory: AGG allocates cells in blocks of 4096 (64 KiB) and keeps them until
// the rasteriser goes. Here the blocks come from one pool that every worker
// shares, and big arrays of cell pointers straight from the system, so that a
// worker's dense draw leaves nothing behind in its own malloc arena: the
// memory a render holds is what its draws hold at once (see DrawBudget), not
// the sum of every worker's largest draw.
#pragma once

#include <agg_rasterizer_scanline_aa.h>

#include <cstddef>

namespace agg {

template <>
void qsort_cells<cell_aa>(cell_aa** start, unsigned num);

template <>
struct pod_allocator<cell_aa> {
    static cell_aa* allocate(unsigned num);
    static void deallocate(cell_aa* ptr, unsigned num);
};

template <>
struct pod_allocator<cell_aa*> {
    static cell_aa** allocate(unsigned num);
    static void deallocate(cell_aa** ptr, unsigned num);
};

}  // namespace agg

namespace tessivor_render_raster {

// Pages straight from the system for a big transient buffer (given back to it
// when freed), or from the allocator for a small one.
void* take_pages(size_t bytes);
void give_pages(void* p, size_t bytes);

// A standard allocator over take_pages, for a big transient vector.
template <class T>
struct PageAllocator {
    using value_type = T;
    PageAllocator() = default;
    template <class U>
    PageAllocator(const PageAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(take_pages(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { give_pages(p, n * sizeof(T)); }
    friend bool operator==(const PageAllocator&, const PageAllocator&) { return true; }
};

}  // namespace tessivor_render_raster
