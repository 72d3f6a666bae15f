#include "core/lent_threads.h"

#include <thread>
#include <utility>

namespace tarvex {

namespace {

constexpr int kCountShift = 20;
constexpr int kGenerationShift = 40;

std::uint64_t GenerationOf(std::uint64_t word) { return word >> kGenerationShift; }

} // namespace

void LentThreads::Open()
{
    failure_ = nullptr;
    closed_.store(false, std::memory_order_release);
}

void LentThreads::Close() { closed_.store(true, std::memory_order_release); }

void LentThreads::Help()
{
    while (!closed_.load(std::memory_order_acquire)) {
        const std::uint64_t word = work_.load(std::memory_order_acquire);
        if ((word & kIndexMask) < (word >> kCountShift & kIndexMask))
            Take(GenerationOf(word));
        else
            std::this_thread::yield();
    }
}

void LentThreads::RunLoop(long count, Body body, void* context)
{
    if (count <= 0)
        return;
    if (count > kMaxCount || closed_.load(std::memory_order_relaxed)) {
        for (long i = 0; i < count; ++i)
            body(context, i);
        return;
    }
    const std::uint64_t generation = GenerationOf(work_.load(std::memory_order_relaxed)) + 1;
    body_.store(body, std::memory_order_relaxed);
    context_.store(context, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    // Release: a helper that reads the word sees the loop it describes.
    work_.store(generation << kGenerationShift | static_cast<std::uint64_t>(count) << kCountShift,
                std::memory_order_release);
    Take(generation);
    // What is left was taken by helpers, which are at it. Once all is done,
    // what they kept is seen without the lock (they kept it before their
    // count, which the wait acquires).
    while (done_.load(std::memory_order_acquire) < count)
        std::this_thread::yield();
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

// A helper reads the loop's body before it takes an index; that is the
// body of the word's loop, because the leader sets the next body only once
// every index of this loop is done, which the successful exchange below
// shows it is not.
void LentThreads::Take(std::uint64_t generation)
{
    std::uint64_t word = work_.load(std::memory_order_acquire);
    for (;;) {
        const std::uint64_t next = word & kIndexMask;
        if (GenerationOf(word) != generation || next >= (word >> kCountShift & kIndexMask))
            return;
        const Body body = body_.load(std::memory_order_relaxed);
        void* const context = context_.load(std::memory_order_relaxed);
        if (!work_.compare_exchange_weak(word, word + 1, std::memory_order_acquire, std::memory_order_acquire))
            continue;
        try {
            body(context, static_cast<long>(next));
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureMutex_);
            if (!failure_)
                failure_ = std::current_exception();
        }
        done_.fetch_add(1, std::memory_order_release);
        word = work_.load(std::memory_order_acquire);
    }
}

} // namespace tarvex
