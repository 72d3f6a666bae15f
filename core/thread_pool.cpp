#include "core/thread_pool.h"

#include <algorithm>
#include <atomic>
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

// Helpers sleep on a condition variable between loops; the thread that
// starts a loop works in it as worker 0.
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
            helpersWanted_ = helpers;
            helpersDone_ = 0;
            ++generation_;
        }
        wake_.notify_all();
        Work(0);
        std::exception_ptr failure;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            done_.wait(lock, [&] { return helpersDone_ == helpersWanted_; });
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
    // Starts helpers until there are `wanted`, or until the system refuses
    // one; returns how many there are. A refused start is tried again by the
    // next loop, as the shortage may have passed.
    int EnsureHelpers(int wanted)
    {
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
        unsigned long seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return generation_ != seen && id <= helpersWanted_; });
                seen = generation_;
            }
            Work(id);
            std::lock_guard<std::mutex> lock(mutex_);
            if (++helpersDone_ == helpersWanted_)
                done_.notify_one();
        }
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
    unsigned long generation_ = 0;
    int helpersWanted_ = 0;
    int helpersDone_ = 0;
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
