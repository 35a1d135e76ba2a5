// The pool's tasks as ThreadSanitizer sees them. oneTBB hands tasks to its
// threads inside its library, which is not instrumented, so the sanitizer
// sees none of the order oneTBB guarantees and would report every task's
// first read of what its caller prepared. Under the sanitizer each parallel
// call states that order itself: what the caller did before the call happens
// before each task, and each task before the call returns. Tasks are not
// ordered among themselves, so races between them are still found. Between
// two tasks a thread runs only oneTBB's code, which also writes to the
// waiting caller's stack after the last task has ended; the sanitizer is told
// to ignore a thread's accesses there. In other builds all of this compiles
// to the plain calls.
#pragma once

#include <cstddef>

#include <tbb/blocked_range.h>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
// A task's entry reads the copy of itself and the range that oneTBB wrote on
// whichever thread split the work; the sanitizer leaves those reads alone
// (the functions they call are still checked).
#define TESSIVOR_TASK_ENTRY __attribute__((no_sanitize_thread))
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#else
#define TESSIVOR_TASK_ENTRY
#endif

namespace tessivor_core::pool {

// The two points of order of one parallel call.
class Handoff {
public:
#if defined(__SANITIZE_THREAD__)
    void publish() {  // the caller, before the call
        leave_library();
        __tsan_release(&start_);
    }
    void begin_task() {
        leave_library();
        __tsan_acquire(&start_);
    }
    void end_task() {
        __tsan_release(&done_);
        enter_library();
    }
    void join() {  // the caller, once the call returns
        leave_library();
        __tsan_acquire(&done_);
    }

private:
    // Whether this thread is in oneTBB's code between tasks.
    static inline thread_local bool in_library = false;
    static void enter_library() {
        if (!in_library) __tsan_ignore_thread_begin();
        in_library = true;
    }
    static void leave_library() {
        if (in_library) __tsan_ignore_thread_end();
        in_library = false;
    }

    char start_ = 0;
    char done_ = 0;
#else
    void publish() {}
    void begin_task() {}
    void end_task() {}
    void join() {}
#endif

public:
    // One task, begun where it is made and ended where it goes out of scope,
    // also when the task throws: a thread left outside the library would
    // have oneTBB's writes to the caller's stack reported.
    class Task {
    public:
        explicit Task(Handoff& h) : h_(h) { h_.begin_task(); }
        ~Task() { h_.end_task(); }
        Task(const Task&) = delete;
        Task& operator=(const Task&) = delete;

    private:
        Handoff& h_;
    };

    // The caller's side of one call, published where it is made and joined
    // where it goes out of scope, also when a task's exception comes back
    // through the call: a caller left inside the library would go unchecked
    // from then on.
    class Call {
    public:
        explicit Call(Handoff& h) : h_(h) { h_.publish(); }
        ~Call() { h_.join(); }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        Handoff& h_;
    };
};

// Runs f(i) for every index of the range, as one task of a call.
template <class F>
struct RangeTask {
    F* f;
    Handoff* handoff;
    TESSIVOR_TASK_ENTRY void operator()(const tbb::blocked_range<size_t>& r) const {
        const size_t begin = r.begin(), end = r.end();
        const Handoff::Task task(*handoff);
        for (size_t i = begin; i != end; ++i) (*f)(i);
    }
};

// Runs f(), as one task of a call.
template <class F>
struct CallTask {
    F* f;
    Handoff* handoff;
    TESSIVOR_TASK_ENTRY void operator()() const {
        const Handoff::Task task(*handoff);
        (*f)();
    }
};

}  // namespace tessivor_core::pool
