// Races through the worker pool on purpose, for the ThreadSanitizer canaries
// of tests/test_pool_races.py. Every mode but "quiet" has two threads write
// one variable with nothing ordering the writes, which the sanitizer must
// report; "quiet" reads, after a task threw, what the tasks wrote, which the
// end of the call orders. Prints whether this build is instrumented.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "base/pool.hpp"

namespace pool = tessivor_core::pool;

namespace {

int shared_value = 0;

// Every racing write goes through here, so that the report names it.
__attribute__((noinline)) void racy_write(int v) { shared_value += v; }

// Holds the tasks that reach it until `count` have, so that each of them runs
// on a thread of its own (two tasks on one thread are ordered). Relaxed
// atomics order nothing for the sanitizer. Gives up after ten seconds.
class Rendezvous {
public:
    explicit Rendezvous(int count) : count_(count) {}
    void wait() {
        arrived_.fetch_add(1, std::memory_order_relaxed);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (arrived_.load(std::memory_order_relaxed) < count_ && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }

private:
    const int count_;
    std::atomic<int> arrived_{0};
};

// Two tasks on two threads, the one not on the calling thread throwing: the
// caller ends a task of its own and then waits inside the library, where an
// exception from another thread reaches it. Returns what each task wrote.
std::array<int, 2> throw_from_a_worker() {
    std::array<int, 2> wrote{};
    Rendezvous both(2);
    const std::thread::id caller = std::this_thread::get_id();
    try {
        pool::for_each_item(2, [&](size_t i) {
            both.wait();
            wrote[i] = int(i) + 1;
            if (std::this_thread::get_id() != caller) throw std::runtime_error("task failed");
        });
    } catch (const std::runtime_error&) {
    }
    return wrote;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__SANITIZE_THREAD__)
    std::puts("instrumented");
#else
    std::puts("not instrumented");
#endif
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "invoke") {
        Rendezvous both(2);
        pool::invoke([&] { both.wait(), racy_write(1); }, [&] { both.wait(), racy_write(2); });
    } else if (mode == "for_each_item") {
        Rendezvous both(2);
        pool::for_each_item(2, [&](size_t i) { both.wait(), racy_write(int(i)); });
    } else if (mode == "after_throw") {
        throw_from_a_worker();
        std::thread other([] { racy_write(1); });
        racy_write(2);
        other.join();
    } else if (mode == "quiet") {
        const std::array<int, 2> wrote = throw_from_a_worker();
        if (wrote[0] + wrote[1] != 3) return 2;
    } else {
        std::fprintf(stderr, "usage: pool_race_tool invoke|for_each_item|after_throw|quiet\n");
        return 2;
    }
    return 0;
}
