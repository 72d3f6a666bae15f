// Which items of a parallel loop have finished, for later items of the same
// loop that need their results: one loop with waits instead of two loops
// with a barrier between them, so that threads done with the first kind of
// work go on with the second instead of waiting for the slowest of the
// first. Internal to the core.
//
// A loop hands out its indices in increasing order (core/thread_pool.h), so
// an item that waits only for items of lower index waits for work that some
// thread has already taken: it cannot wait forever, also on one thread.
#pragma once

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

namespace tarvex {

class ItemReadiness {
public:
    // Room for loops of up to `capacity` items that others wait for; throws
    // std::bad_alloc here, not in a loop.
    void Reserve(long capacity)
    {
        done_.reset(new std::atomic<bool>[static_cast<std::size_t>(capacity)]);
        capacity_ = capacity;
    }

    // Before a loop whose items [0, count) are waited for: none is done.
    // More than the room reserved is a fault of the caller's numbering,
    // refused before any item runs.
    void Reset(long count)
    {
        if (count > capacity_)
            throw std::length_error("ItemReadiness: more items than reserved");
        for (long i = 0; i < count; ++i)
            done_[static_cast<std::size_t>(i)].store(false, std::memory_order_relaxed);
        failed_.store(false, std::memory_order_relaxed);
    }

    // Runs item i's work and marks it done. If the work throws, every wait
    // gives up: the loop is ending with that exception.
    template <typename Work>
    void Run(long i, Work&& work)
    {
        try {
            work();
        } catch (...) {
            failed_.store(true, std::memory_order_release);
            throw;
        }
        done_[static_cast<std::size_t>(i)].store(true, std::memory_order_release);
    }

    // Waits until items [first, last) are done, and sees what they wrote;
    // false if an item failed instead.
    bool Await(long first, long last) const
    {
        for (long i = first; i < last; ++i)
            while (!done_[static_cast<std::size_t>(i)].load(std::memory_order_acquire)) {
                if (failed_.load(std::memory_order_acquire))
                    return false;
                std::this_thread::yield();
            }
        return true;
    }

    // An item has thrown: the loop is ending, and items marked done since
    // may not have done their work.
    bool Failed() const { return failed_.load(std::memory_order_acquire); }

private:
    std::unique_ptr<std::atomic<bool>[]> done_;
    long capacity_ = 0;
    std::atomic<bool> failed_{false};
};

} // namespace tarvex
