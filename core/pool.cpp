#include "core/pool.hpp"

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <tbb/global_control.h>

namespace tessivor_core::pool {

size_t thread_count() {
    static const size_t count = [] {
        if (const char* env = std::getenv("TESSIVOR_NUM_THREADS")) {
            char* end = nullptr;
            const long long v = std::strtoll(env, &end, 10);
            if (end != env && *end == '\0' && v > 0) return size_t(v);
        }
        const unsigned hw = std::thread::hardware_concurrency();
        return size_t(hw > 0 ? hw : 1);
    }();
    return count;
}

// Kept for the life of the process (external, so the store is not dropped).
tbb::global_control* parallelism_limit = nullptr;

tbb::task_arena& arena() {
    // Never destroyed: worker threads may still be parked at process exit.
    static tbb::task_arena* shared = [] {
        // Lets the arena have more workers than processors when the setting
        // asks for that (oneTBB would otherwise cap it and print a warning).
        parallelism_limit = new tbb::global_control(tbb::global_control::max_allowed_parallelism, thread_count());
        auto* a = new tbb::task_arena(int(thread_count()));
        a->initialize();
        return a;
    }();
    return *shared;
}

}  // namespace tessivor_core::pool
