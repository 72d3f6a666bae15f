#include "core/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace tarvex {

namespace {

thread_local int t_worker = 0;
thread_local bool t_inLoop = false;
std::atomic<int> g_overrideThreads{0};

int DefaultThreads()
{
    static const int threads = [] {
        if (const char* text = std::getenv("OMP_NUM_THREADS")) {
            char* end = nullptr;
            const long value = std::strtol(text, &end, 10); // digits only: no locale involved
            if (end != text && value > 0)
                return static_cast<int>(std::min(value, 1024L));
        }
        return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    }();
    return threads;
}

// Marks the current thread as working in a loop as worker id, until the end
// of the scope, also when a body throws.
class InLoop {
public:
    explicit InLoop(int id)
    {
        t_worker = id;
        t_inLoop = true;
    }
    ~InLoop()
    {
        t_inLoop = false;
        t_worker = 0;
    }
    InLoop(const InLoop&) = delete;
    InLoop& operator=(const InLoop&) = delete;
};

using Clock = std::chrono::steady_clock;

long NanosecondsSince(Clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - since).count());
}

// Helpers wait between loops, and the thread that starts a loop works in it
// as worker 0 and then waits for them. A wait first polls for a while and
// only then sleeps on a condition variable: waking a sleeping thread takes
// the system from tens of microseconds to milliseconds (a virtual processor
// that has halted must be scheduled again by its host), while the gaps
// between the loops of one computation are often shorter than that. A
// thread polls as long as a wake-up has lately been seen to take, then
// sleeps: never more than twice the time the wake-up alone would have cost.
//
// No sleep can miss its wake-up. Each sleeper looks at its condition under
// mutex_ and stays holding it until the condition variable releases it as it
// sleeps. A loop's ticket is stored under mutex_, so a helper either sees it
// before sleeping or is asleep before the store and notified after it. A
// helper's count of work done is stored outside mutex_ (the polling caller
// reads it at once), but the helper then takes mutex_ to notify: if the
// caller looked before that, it is asleep by the time the helper holds the
// lock; if after, the lock orders the count before the caller's look.
// (Atomics alone, with release and acquire, would not: a notifier's check
// for a sleeper may be ordered before its own store.)
class Pool {
public:
    void Run(long count, int threads, long chunk, detail::LoopBody body, void* context)
    {
        std::unique_lock<std::mutex> busy(runMutex_, std::try_to_lock);
        if (!busy.owns_lock()) { // another thread's loop is running: do it here
            RunSerial(count, body, context);
            return;
        }
        // The helpers there are, when not all could be started.
        const int helpers = std::min(threads - 1, EnsureHelpers(threads - 1));
        if (helpers == 0) {
            RunSerial(count, body, context);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            body_ = body;
            context_ = context;
            count_ = count;
            chunk_ = chunk;
            next_.store(0, std::memory_order_relaxed);
            stopped_.store(false, std::memory_order_relaxed);
            failure_ = nullptr;
            helpersDone_.store(0, std::memory_order_relaxed);
            started_ = Clock::now();
            // Publishes everything above to the helpers that poll.
            ticket_.store(Ticket(Generation(ticket_.load(std::memory_order_relaxed)) + 1, helpers),
                          std::memory_order_release);
        }
        wake_.notify_all();
        Work(0);
        const auto allDone = [&] { return helpersDone_.load(std::memory_order_acquire) == helpers; };
        if (!Poll(allDone)) {
            std::unique_lock<std::mutex> lock(mutex_);
            done_.wait(lock, allDone);
        }
        std::exception_ptr failure;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            failure = std::move(failure_);
            failure_ = nullptr;
        }
        if (failure)
            std::rethrow_exception(failure);
    }

    static void RunSerial(long count, detail::LoopBody body, void* context)
    {
        for (long i = 0; i < count; ++i)
            body(context, i);
    }

private:
    // A loop's generation and the number of helpers it wants, in one word,
    // so that a helper reads both at once: a helper not wanted in one loop
    // must not take the count of the next for its own.
    static constexpr int kWantedBits = 20;
    static std::uint64_t Ticket(std::uint64_t generation, int wanted)
    {
        return generation << kWantedBits | static_cast<std::uint64_t>(wanted);
    }
    static std::uint64_t Generation(std::uint64_t ticket) { return ticket >> kWantedBits; }
    static int Wanted(std::uint64_t ticket)
    {
        return static_cast<int>(ticket & ((std::uint64_t{1} << kWantedBits) - 1));
    }

    // Polls ready() until it holds or the time a wake-up lately took has
    // passed; true if it holds. Yields the processor between looks, so that
    // on a busy machine the others' threads run meanwhile.
    bool Poll(const auto& ready) const
    {
        const Clock::time_point start = Clock::now();
        const long limit = wakeNanoseconds_.load(std::memory_order_relaxed);
        for (;;) {
            if (ready())
                return true;
            if (NanosecondsSince(start) >= limit)
                return false;
            std::this_thread::yield();
        }
    }

    // Starts helpers until there are `wanted`, or until the system refuses
    // one; returns how many there are. A refused start is tried again by the
    // next loop, as the shortage may have passed.
    int EnsureHelpers(int wanted)
    {
        wanted = std::min(wanted, (1 << kWantedBits) - 1);
        while (static_cast<int>(helpers_) < wanted) {
            const int id = helpers_ + 1;
            try {
                std::thread helper([this, id] { HelperLoop(id); });
                helper.detach(); // lives until the process ends
            } catch (const std::exception&) {
                // std::system_error (EAGAIN: no memory or thread left) or
                // std::bad_alloc for the thread's state: go on without it.
                break;
            }
            ++helpers_;
        }
        return helpers_;
    }

    void HelperLoop(int id)
    {
        std::uint64_t seen = 0; // the generation last worked in
        for (;;) {
            std::uint64_t ticket = 0;
            const auto wanted = [&] {
                ticket = ticket_.load(std::memory_order_acquire);
                return Generation(ticket) != seen && id <= Wanted(ticket);
            };
            if (!Poll(wanted)) {
                std::unique_lock<std::mutex> lock(mutex_);
                if (!wanted()) {
                    wake_.wait(lock, wanted);
                    LearnWakeUp(NanosecondsSince(started_));
                }
            }
            seen = Generation(ticket);
            Work(id);
            if (helpersDone_.fetch_add(1, std::memory_order_acq_rel) + 1 == Wanted(ticket)) {
                // The caller may be between its look at the count and its
                // sleep: taking the lock waits until it sleeps.
                std::lock_guard<std::mutex> lock(mutex_);
                done_.notify_one();
            }
        }
    }

    // A helper that slept took `nanoseconds` from the start of the loop to
    // be running again. The polls follow a moving average of it, capped so
    // that a process left idle stops using the processors within a few
    // milliseconds.
    void LearnWakeUp(long nanoseconds)
    {
        constexpr long kMost = 5'000'000;
        const long sample = std::min(nanoseconds, kMost);
        const long old = wakeNanoseconds_.load(std::memory_order_relaxed);
        wakeNanoseconds_.store((3 * old + sample) / 4, std::memory_order_relaxed);
    }

    // Takes chunks until none is left or a body has thrown. The exception of
    // the first body to throw is kept for the caller; later ones are dropped.
    void Work(int id)
    {
        const InLoop inLoop(id);
        try {
            while (!stopped_.load(std::memory_order_relaxed)) {
                const long first = next_.fetch_add(chunk_, std::memory_order_relaxed);
                if (first >= count_)
                    break;
                const long last = std::min(count_, first + chunk_);
                for (long i = first; i < last && !stopped_.load(std::memory_order_relaxed); ++i)
                    body_(context_, i);
            }
        } catch (...) {
            stopped_.store(true, std::memory_order_relaxed);
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_)
                failure_ = std::current_exception();
        }
    }

    std::mutex runMutex_; // one loop at a time
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    int helpers_ = 0; // helper threads started, with ids 1 .. helpers_
    std::atomic<std::uint64_t> ticket_{0}; // Ticket(generation, helpers wanted) of the latest loop
    std::atomic<int> helpersDone_{0};
    Clock::time_point started_;               // when the latest loop was handed out (under mutex_)
    std::atomic<long> wakeNanoseconds_{50'000}; // how long to poll; learnt from the wake-ups seen
    detail::LoopBody body_ = nullptr;
    void* context_ = nullptr;
    long count_ = 0;
    long chunk_ = 1;
    std::atomic<long> next_{0};
    std::atomic<bool> stopped_{false}; // a body has thrown
    std::exception_ptr failure_;       // the first exception a body threw
};

// The pool of this process. A child made by fork() has none of its parent's
// helper threads, so it starts a pool of its own; the parent's is left as it
// is (its memory is the child's copy and is never touched again).
Pool& ThePool()
{
    static std::mutex guard;
    static Pool* pool = nullptr;
    static pid_t owner = 0;
    std::lock_guard<std::mutex> lock(guard);
    const pid_t self = ::getpid();
    if (pool == nullptr || owner != self) {
        pool = new Pool; // kept for the life of the process
        owner = self;
    }
    return *pool;
}

} // namespace

int MaxThreads()
{
    const int forced = g_overrideThreads.load(std::memory_order_relaxed);
    return forced > 0 ? forced : DefaultThreads();
}

void SetMaxThreads(int count) { g_overrideThreads.store(std::max(count, 0), std::memory_order_relaxed); }

int CurrentWorker() { return t_worker; }

namespace detail {

void RunParallel(long count, int threads, long chunk, LoopBody body, void* context)
{
    if (count <= 0)
        return;
    chunk = std::max(chunk, 1L);
    const long pieces = (count + chunk - 1) / chunk;
    threads = static_cast<int>(std::min<long>({static_cast<long>(threads), static_cast<long>(MaxThreads()), pieces}));
    if (threads <= 1 || t_inLoop) {
        Pool::RunSerial(count, body, context);
        return;
    }
    ThePool().Run(count, threads, chunk, body, context);
}

} // namespace detail

} // namespace tarvex
