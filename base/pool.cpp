#include "base/pool.hpp"

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <tbb/global_control.h>

namespace tessivor_core::pool {

namespace {

size_t processor_count() {
    const unsigned hw = std::thread::hardware_concurrency();
    return hw > 0 ? hw : 1;
}

// Address space a worker may take besides its stack: a malloc arena, which
// glibc reserves 64 MiB at a time from a 128 MiB mapping.
constexpr size_t WORKER_RESERVE = size_t(128) << 20;

// How many threads, the calling thread included, can run at once: starts up
// to `wanted` threads with the workers' stack size, each holding
// WORKER_RESERVE of address space too, all alive until the last one is
// started; then frees it all. One of them stands for the room the work itself
// needs, the others become workers. A thread that cannot start (address
// space, process or container thread limits) only lowers the count, down to
// the calling thread alone.
size_t runnable_threads(size_t wanted, size_t stack_size) {
    if (wanted <= 1) return 1;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return 1;
    if (stack_size > 0) pthread_attr_setstacksize(&attr, stack_size);
    static std::mutex gate;
    std::vector<pthread_t> started;
    std::vector<void*> reserved;
    started.reserve(wanted);
    reserved.reserve(wanted);
    {
        std::lock_guard hold(gate);
        for (size_t i = 0; i < wanted; ++i) {
            void* room = mmap(nullptr, WORKER_RESERVE, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (room == MAP_FAILED) break;
            reserved.push_back(room);
            pthread_t t;
            const auto wait = [](void*) -> void* {
                std::lock_guard pass(gate);
                return nullptr;
            };
            if (pthread_create(&t, &attr, wait, nullptr) != 0) break;
            started.push_back(t);
        }
    }
    for (pthread_t t : started) pthread_join(t, nullptr);
    for (void* room : reserved) munmap(room, WORKER_RESERVE);
    pthread_attr_destroy(&attr);
    return std::max<size_t>(started.size(), 1);
}

// Makes the arena start every one of its workers now. oneTBB starts workers
// lazily, from inside its own threads, where a failed start cannot be caught
// and ends the process; started here, right after the probe showed they fit,
// none is left to start later. Waits at most a second for them to arrive:
// once, inside arena()'s first call, every thread of the arena spins there
// (yielding) until all have arrived, so no other work can run on the pool
// meanwhile. A worker still missing then is left to oneTBB to start.
void start_workers(tbb::task_arena& arena, size_t threads) {
    if (threads <= 1) return;
    std::mutex lock;
    std::vector<std::thread::id> arrived;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    auto all_arrived = [&](std::thread::id self) {
        std::lock_guard hold(lock);
        if (std::find(arrived.begin(), arrived.end(), self) == arrived.end()) arrived.push_back(self);
        return arrived.size() >= threads;
    };
    auto arrive = [&](size_t) {
        const std::thread::id self = std::this_thread::get_id();
        while (!all_arrived(self) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    };
    for_each_on(arena, threads, arrive, tbb::simple_partitioner());
}

}  // namespace

size_t requested_threads(const char* setting, size_t processors) {
    const size_t cap = std::min<size_t>(4 * processors, 1024);
    if (!setting) return processors;
    const char* end = setting + std::strlen(setting);
    unsigned long long v = 0;
    const auto [ptr, ec] = std::from_chars(setting, end, v);
    if (ec != std::errc() || ptr != end || v == 0) return processors;  // not a positive integer, or out of range
    return size_t(std::min<unsigned long long>(v, cap));
}

size_t thread_count() { return size_t(arena().max_concurrency()); }

tbb::task_arena& arena() {
    // Never destroyed: worker threads may still be parked at process exit.
    // The arena's own concurrency is the module's only bound: no setting of
    // oneTBB's for the process, which would bound the host's own use of it.
    static tbb::task_arena* shared = [] {
        const size_t wanted = requested_threads(std::getenv("TESSIVOR_NUM_THREADS"), processor_count());
        // oneTBB gives the arenas of the process no more threads than its
        // parallelism limit (the processors, unless the host set it): more
        // would never arrive.
        const size_t allowed = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
        const size_t stack = tbb::global_control::active_value(tbb::global_control::thread_stack_size);
        const size_t threads = runnable_threads(std::min(wanted, std::max<size_t>(allowed, 1)), stack);
        auto* a = new tbb::task_arena(int(threads));
        a->initialize();
        start_workers(*a, threads);
        return a;
    }();
    return *shared;
}

}  // namespace tessivor_core::pool
