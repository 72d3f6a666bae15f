// Threads of a parallel loop lent to the work of one of its items: the item
// that leads runs loops of its own (Run), and every thread of the outer
// loop that has run out of items of its own and calls Help takes indices
// of them too, until the leader closes. The look-ahead's factoring of the
// next panel is mostly serial steps between short parallel stretches; done
// by its thread alone, it keeps the others waiting once the trailing
// update is through, where they can take the stretches with it.
//
// Any number of helpers works, none included: the leader takes every index
// nobody else has taken, and waits only for indices that a helper has
// started. As in core/thread_pool.h, indices are handed out in increasing
// order to threads that go on to call them, so an index may wait for lower
// ones. Every index sees the same operations whoever takes it; what the
// results are never depends on how many helped. Internal to the core.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <type_traits>

namespace tarvex {

class LentThreads {
public:
    using Body = void (*)(void* context, long index);

    // Before the outer loop starts, by the thread that will lead.
    void Open();
    // By the leader, once it has nothing more to hand out: every helper
    // returns from Help (a helper that calls it later returns at once).
    void Close();
    // By a thread of the outer loop: takes indices of the leader's loops
    // until it closes.
    void Help();

    // By the leader: body(i) for every i in [0, count), on this thread and
    // on the helpers there are; returns when every call has returned, and
    // then throws what the first that threw threw.
    template <typename F>
    void Run(long count, F&& body)
    {
        auto call = [](void* context, long index) { (*static_cast<std::remove_reference_t<F>*>(context))(index); };
        RunLoop(count, call, const_cast<void*>(static_cast<const void*>(&body)));
    }

private:
    // The loop being handed out, as one word: its generation, its count and
    // the next index (kIndexBits each for the last two), so that a helper
    // that takes an index does so only from the loop that the word it read
    // describes.
    static constexpr int kIndexBits = 20;
    static constexpr std::uint64_t kIndexMask = (std::uint64_t{1} << kIndexBits) - 1;
    static constexpr long kMaxCount = static_cast<long>(kIndexMask);

    void RunLoop(long count, Body body, void* context);
    // Takes indices of the loop of generation `generation` while it is the
    // one handed out and has any left.
    void Take(std::uint64_t generation);
    void Call(long index);

    std::atomic<std::uint64_t> work_{0};
    std::atomic<Body> body_{nullptr};
    std::atomic<void*> context_{nullptr};
    std::atomic<long> done_{0};
    std::atomic<bool> closed_{true};
    std::mutex failureMutex_;
    std::exception_ptr failure_;
};

} // namespace tarvex
