// The process-wide worker pool: one oneTBB arena created at first use, with
// as many threads as requested_threads asks for, fewer when not that many
// threads can be started (down to the calling thread alone) or oneTBB's limit
// for the process allows fewer. Every worker is started when the arena is
// made. All parallel work enters through it; the arena's concurrency bounds
// the module's work, and nothing else in the process.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_arena.h>

#include "base/error.hpp"
#include "base/pool_handoff.hpp"

namespace tessivor_core::pool {

// The threads wanted for a TESSIVOR_NUM_THREADS setting (null when unset): a
// positive integer is taken up to 4 x the processor count (at most 1024) and
// capped there; anything else (zero, negatives, values beyond the 64-bit
// range, text) gives the processor count.
size_t requested_threads(const char* setting, size_t processors);

// The threads of the pool, the calling thread included.
size_t thread_count();
tbb::task_arena& arena();

// Runs f(i) for every i in [0, n) on the arena `on`, the indices dealt out by
// the partitioner; waits for all of them.
template <class F, class Partitioner>
void for_each_on(tbb::task_arena& on, size_t n, F& f, const Partitioner& partitioner) {
    Handoff handoff;
    const RangeTask<F> task{&f, &handoff};
    // oneTBB may hand the call itself to one of the arena's threads when the
    // arena has no room for the calling thread.
    auto call = [&] { tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 1), task, partitioner); };
    const Handoff::Call joined(handoff);
    on.execute(CallTask<decltype(call)>{&call, &handoff});
}

// Runs f(i) for every i in [0, n), in parallel; waits for all of them.
template <class F>
void for_each(size_t n, F&& f) {
    if (n == 0) return;
    for_each_on(arena(), n, f, tbb::auto_partitioner());
}

// As for_each, with every index a task of its own: for a few coarse items of
// uneven cost (bands, one node's resources), which the default splitting
// would deal out in runs that leave threads idle at the end.
template <class F>
void for_each_item(size_t n, F&& f) {
    if (n == 0) return;
    for_each_on(arena(), n, f, tbb::simple_partitioner());
}

// As above when `parallel`, else in index order on the calling thread.
template <class F>
void for_each(size_t n, bool parallel, F&& f) {
    if (parallel) {
        for_each(n, f);
    } else {
        for (size_t i = 0; i < n; ++i) f(i);
    }
}

// Runs f() and g() at the same time; waits for both.
template <class F, class G>
void invoke(F&& f, G&& g) {
    Handoff handoff;
    const CallTask<std::remove_reference_t<F>> first{&f, &handoff};
    const CallTask<std::remove_reference_t<G>> second{&g, &handoff};
    auto call = [&] { tbb::parallel_invoke(first, second); };
    const Handoff::Call joined(handoff);
    arena().execute(CallTask<decltype(call)>{&call, &handoff});
}

// Runs f(i) -> Result<T> for every i in [0, n) in parallel and returns the
// results in index order, or the error of the lowest failing index. Once an
// index has failed, higher indices not yet started are skipped: they cannot
// change the outcome, and the lowest failing index always runs.
template <class T, class F>
Result<std::vector<T>> map_ordered(size_t n, F&& f) {
    std::vector<std::optional<Result<T>>> slots(n);
    std::atomic<size_t> first_failed{n};
    for_each(n, [&](size_t i) {
        if (i > first_failed.load(std::memory_order_relaxed)) return;
        slots[i] = f(i);
        if (!*slots[i]) {
            size_t seen = first_failed.load(std::memory_order_relaxed);
            while (i < seen && !first_failed.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
            }
        }
    });
    if (const size_t bad = first_failed.load(); bad < n) return std::unexpected(std::move(slots[bad]->error()));
    std::vector<T> out;
    out.reserve(n);
    for (auto& slot : slots) out.push_back(std::move(**slot));
    return out;
}

}  // namespace tessivor_core::pool
