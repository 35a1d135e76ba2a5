// A host that uses oneTBB itself, next to the module's pool, for
// tests/test_host_process.py: starts the pool, then asks its own arena for
// `wanted` threads at once and prints how many came together (within ten
// seconds), and oneTBB's limit of parallelism for the process.
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "base/pool.hpp"

namespace pool = tessivor_core::pool;

int main(int argc, char** argv) {
    const int wanted = argc > 1 ? std::atoi(argv[1]) : 2;
    std::atomic<int> sum = 0;
    pool::for_each(1000, [&](size_t i) { sum += int(i); });

    std::mutex lock;
    std::vector<std::thread::id> arrived;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto count = [&](std::thread::id self) {
        std::lock_guard hold(lock);
        if (std::find(arrived.begin(), arrived.end(), self) == arrived.end()) arrived.push_back(self);
        return int(arrived.size());
    };
    tbb::task_arena own(wanted);
    own.execute([&] {
        tbb::parallel_for(0, wanted, [&](int) {
            const std::thread::id self = std::this_thread::get_id();
            while (count(self) < wanted && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        }, tbb::simple_partitioner());
    });
    std::printf("{\"module_threads\": %zu, \"host_threads\": %zu, \"limit\": %zu}\n", pool::thread_count(),
                arrived.size(), tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
    return 0;
}
