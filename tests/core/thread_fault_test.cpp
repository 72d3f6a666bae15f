// The core's thread pool when the system refuses threads and when a loop
// body throws. pthread_create is replaced in this executable by a version
// that lets a set number of threads start and refuses the rest with EAGAIN,
// as the kernel does under `ulimit -v` or a thread limit. Each case with
// refused threads runs in a child process, whose pool starts empty.
#include "core/elimination.h"
#include "core/item_readiness.h"
#include "core/matrix.h"
#include "core/thread_pool.h"
#include "core/vector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Threads that may still start; -1 for no limit.
std::atomic<int> g_startsLeft{-1};
std::atomic<int> g_refused{0};

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument)
{
    static const auto real = reinterpret_cast<CreateFunction>(::dlsym(RTLD_NEXT, "pthread_create"));
    for (int left = g_startsLeft.load(); left >= 0;) {
        if (left == 0) {
            ++g_refused;
            return EAGAIN;
        }
        if (g_startsLeft.compare_exchange_weak(left, left - 1))
            break;
    }
    return real(thread, attributes, start, argument);
}

namespace {

using tarvex::Matrix;
using tarvex::ParallelFor;
using tarvex::Vector;

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Runs check in a child process and expects it to return true.
template <typename Check>
void InChild(Check check)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(check() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

void FillSystem(Matrix& a, Vector& b)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int r = 0; r < a.m_rows; ++r) {
        for (int c = 0; c < a.m_columns; ++c)
            a.SetAt(r, c, value(random));
        b.SetAt(r, value(random));
    }
}

// Starts allowed before the system refuses every further thread.
class RefusedThreads : public testing::TestWithParam<int> {};

TEST_P(RefusedThreads, LoopsRunOnTheThreadsThereAreWithTheSameResults)
{
    InChild([] {
        const int n = 300;
        Matrix a(n, n);
        Vector b(n);
        FillSystem(a, b);
        tarvex::SetMaxThreads(1);
        const Vector alone = tarvex::ComputeSolution(a, b);

        tarvex::SetMaxThreads(8);
        g_startsLeft = GetParam();
        std::vector<std::atomic<int>> calls(10000);
        std::mutex mutex;
        std::set<int> workers;
        ParallelFor(10000, 8, 7, [&](long i) {
            ++calls[static_cast<std::size_t>(i)];
            const std::lock_guard<std::mutex> lock(mutex);
            workers.insert(tarvex::CurrentWorker());
        });
        bool ok = g_refused > 0 && static_cast<int>(workers.size()) <= GetParam() + 1;
        for (const std::atomic<int>& count : calls)
            ok = ok && count == 1;

        const Vector shared = tarvex::ComputeSolution(a, b);
        for (int i = 0; i < n; ++i)
            ok = ok && Bits(shared.GetAt(i)) == Bits(alone.GetAt(i));
        // Filled on the threads there are: 1.2 million elements, in chunks.
        Matrix identity(1100, 1100);
        const Matrix copy(identity);
        for (int r = 0; r < 1100; ++r)
            for (int c = 0; c < 1100; ++c)
                ok = ok && Bits(copy.GetAt(r, c)) == Bits(r == c ? 1.0 : 0.0);
        return ok;
    });
}

INSTANTIATE_TEST_SUITE_P(Starts, RefusedThreads, testing::Values(0, 1, 3));

TEST(RefusedThreads, AThreadRefusedOnceIsStartedByALaterLoop)
{
    InChild([] {
        tarvex::SetMaxThreads(4);
        g_startsLeft = 0;
        std::set<int> before, after;
        std::mutex mutex;
        auto record = [&](std::set<int>& workers) {
            return [&](long) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                const std::lock_guard<std::mutex> lock(mutex);
                workers.insert(tarvex::CurrentWorker());
            };
        };
        ParallelFor(64, 4, 1, record(before));
        g_startsLeft = -1;
        ParallelFor(256, 4, 1, record(after));
        return before == std::set<int>{0} && after.size() > 1;
    });
}

// What a throwing loop leaves: no body running when the exception arrives,
// and no index started once a body has thrown.
struct ThrowingLoop {
    std::atomic<int> running{0};
    std::atomic<int> started{0};
    std::atomic<int> tickets{0};
    std::atomic<bool> thrown{false};
    std::atomic<int> startedAfterThrow{0};
};

struct Ticket : std::runtime_error {
    explicit Ticket(int number) : std::runtime_error("ticket " + std::to_string(number)), number(number) {}
    int number;
};

// The worker that throws first: 0 is the thread that started the loop.
class ThrowingBody : public testing::TestWithParam<int> {};

TEST_P(ThrowingBody, StopsTheLoopAndTheFirstExceptionReachesTheCallerAfterEveryBody)
{
    tarvex::SetMaxThreads(4);
    const int first = GetParam();
    const int second = first == 0 ? 1 : 0;
    constexpr long kCount = 4000;
    ThrowingLoop loop;
    int caught = -1;
    try {
        ParallelFor(kCount, 4, 1, [&](long i) {
            if (loop.thrown)
                ++loop.startedAfterThrow;
            ++loop.started;
            ++loop.running;
            struct Leave {
                std::atomic<int>& running;
                ~Leave() { --running; }
            } leave{loop.running};
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            const int worker = tarvex::CurrentWorker();
            if (i >= 40 && worker == first && loop.tickets == 0) {
                loop.thrown = true;
                throw Ticket(loop.tickets++);
            }
            if (loop.thrown) {
                // The others take their time to return, and another body
                // throws later, while the loop winds down: it is dropped.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (worker == second && loop.tickets == 1)
                    throw Ticket(loop.tickets++);
            }
        });
    } catch (const Ticket& ticket) {
        caught = ticket.number;
        EXPECT_EQ(loop.running, 0) << "a body still runs while the exception reaches the caller";
    }
    EXPECT_EQ(caught, 0);
    EXPECT_LT(loop.started, kCount / 2);
    // Bodies that had taken their index when the first threw may start;
    // nothing after that.
    EXPECT_LE(loop.startedAfterThrow, 3) << loop.started << " started in all";

    // The pool goes on: the next loop runs every index once.
    std::vector<std::atomic<int>> calls(1000);
    ParallelFor(1000, 4, 3, [&](long i) { ++calls[static_cast<std::size_t>(i)]; });
    for (const std::atomic<int>& count : calls)
        EXPECT_EQ(count, 1);
    tarvex::SetMaxThreads(0);
}

INSTANTIATE_TEST_SUITE_P(Worker, ThrowingBody, testing::Values(0, 1));

// Items of one loop that wait for earlier items: they see what those wrote,
// and when one of those throws, the waits end and the exception arrives
// instead of a loop that never returns.
TEST(ItemReadiness, LaterItemsSeeEarlierWorkAndAThrowEndsTheWaits)
{
    tarvex::SetMaxThreads(8);
    constexpr long kFirst = 200;
    tarvex::ItemReadiness ready;
    ready.Reserve(kFirst);
    for (const int thrower : {-1, 0, 37}) {
        SCOPED_TRACE("item that throws: " + std::to_string(thrower));
        std::vector<long> written(kFirst, -1);
        std::atomic<int> mismatches{0};
        ready.Reset(kFirst);
        const auto loop = [&] {
            ParallelFor(2 * kFirst, 8, 1, [&](long i) {
                if (i < kFirst) {
                    ready.Run(i, [&] {
                        std::this_thread::sleep_for(std::chrono::microseconds(i % 7 * 20));
                        if (i == thrower)
                            throw std::runtime_error("item " + std::to_string(i));
                        written[static_cast<std::size_t>(i)] = i * i;
                    });
                    return;
                }
                const long needed = (i - kFirst) * 7 % kFirst;
                if (ready.Await(needed, needed + 1) && written[static_cast<std::size_t>(needed)] != needed * needed)
                    ++mismatches;
            });
        };
        if (thrower < 0)
            loop();
        else
            EXPECT_THROW(loop(), std::runtime_error);
        EXPECT_EQ(mismatches, 0);
    }
    tarvex::SetMaxThreads(0);
}

// Helpers wait for the next loop by polling, then by sleeping: loops of
// changing width in quick succession, with now and then a pause after which
// they sleep, must each run every index once and return only when every
// body has returned. A helper not wanted in one loop must not count itself
// done in the next.
TEST(LoopsInSuccession, EachEndsWhenEveryBodyHasReturned)
{
    tarvex::SetMaxThreads(8);
    constexpr long kCount = 64;
    std::vector<std::atomic<int>> calls(kCount);
    std::atomic<int> running{0};
    for (int loop = 0; loop < 3000; ++loop) {
        if (loop % 500 == 499)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const int threads = 2 + (loop * 7 + loop / 3) % 7;
        for (std::atomic<int>& count : calls)
            count = 0;
        ParallelFor(kCount, threads, 1 + loop % 3, [&](long i) {
            ++running;
            ++calls[static_cast<std::size_t>(i)];
            if (i % 16 == 0)
                std::this_thread::yield();
            --running;
        });
        ASSERT_EQ(running, 0) << "loop " << loop << " returned while a body ran";
        for (long i = 0; i < kCount; ++i)
            ASSERT_EQ(calls[static_cast<std::size_t>(i)], 1) << "loop " << loop << ", index " << i;
    }
    tarvex::SetMaxThreads(0);
}

TEST(ThrowingBody, ALoopOnOneThreadPassesTheExceptionOn)
{
    int calls = 0;
    EXPECT_THROW(ParallelFor(10, 1, 1,
                             [&](long i) {
                                 ++calls;
                                 if (i == 3)
                                     throw std::runtime_error("stop");
                             }),
                 std::runtime_error);
    EXPECT_EQ(calls, 4);
}

} // namespace
