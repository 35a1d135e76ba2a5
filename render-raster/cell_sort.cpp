#include "render-raster/cell_sort.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace agg {

namespace {

// Rows of fewer cells are sorted by insertion.
constexpr unsigned SHORT_ROW = 24;

// A counting sort pays for one counter per column of the row's span; beyond
// this many counters per cell a comparison sort is cheaper.
constexpr int64_t COLUMNS_PER_CELL = 4;

// Rows of more cells than this give their scratch back after the sort: every
// worker keeps only a small one.
constexpr unsigned KEPT_SCRATCH = 1u << 15;

// The scratch of one thread's sorts, kept between rows.
struct Scratch {
    std::vector<int> keys;
    std::vector<cell_aa*> cells;
    std::vector<unsigned> counts;
};

}  // namespace

template <>
void qsort_cells<cell_aa>(cell_aa** start, unsigned num) {
    if (num < SHORT_ROW) {
        for (unsigned i = 1; i < num; ++i) {
            cell_aa* c = start[i];
            unsigned j = i;
            for (; j > 0 && start[j - 1]->x > c->x; --j) start[j] = start[j - 1];
            start[j] = c;
        }
        return;
    }
    thread_local Scratch s;
    s.keys.resize(num);
    int lo = start[0]->x, hi = lo;
    for (unsigned i = 0; i < num; ++i) {
        const int x = start[i]->x;
        s.keys[i] = x;
        lo = std::min(lo, x), hi = std::max(hi, x);
    }
    const int64_t span = int64_t(hi) - lo + 1;
    if (span > COLUMNS_PER_CELL * int64_t(num)) {
        std::sort(start, start + num, [](const cell_aa* a, const cell_aa* b) { return a->x < b->x; });
    } else {
        s.counts.assign(size_t(span) + 1, 0);
        for (unsigned i = 0; i < num; ++i) ++s.counts[size_t(s.keys[i] - lo) + 1];
        for (size_t k = 1; k < s.counts.size(); ++k) s.counts[k] += s.counts[k - 1];
        s.cells.assign(start, start + num);
        for (unsigned i = 0; i < num; ++i) start[s.counts[size_t(s.keys[i] - lo)]++] = s.cells[i];
    }
    if (num > KEPT_SCRATCH) s = Scratch{};
}

}  // namespace agg
