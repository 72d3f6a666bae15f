// The waits of reading side by side and of the core's thread pool, under
// random pauses on every thread. A piece waits for the counts of the pieces
// before it, the pool's helpers wait for a loop and its caller waits for the
// helpers; each is held up at random (spun, yielded, slept), so that waiters
// go to sleep at every step the awaited thread can be at and a wake-up that
// can be lost is lost in the time the test runs. A watchdog fails the test
// (and ends its process) when the reads make no progress for a long while,
// instead of leaving it to hang.
//
// It runs for TARVEX_STRESS_SECONDS seconds when that is set, otherwise a
// minute in a sanitizer build (whose slower threads widen the windows) and
// a few seconds in others.
#include "run/number_reader.h"
#include "run/side_by_side_read.h"

#include "temp_folder.h"

#include "core/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using tarvex::NumberReader;

namespace {

using Clock = std::chrono::steady_clock;

#ifdef TARVEX_SANITIZED
constexpr int kDefaultSeconds = 60;
#else
constexpr int kDefaultSeconds = 5;
#endif
// No read of the test takes a tenth of this, even under a sanitizer on a
// busy machine with two processors.
constexpr std::chrono::seconds kHangAfter{30};
constexpr int kThreads = 8; // more than CI's processors: threads lose them at any point

std::chrono::seconds StressTime()
{
    if (const char* text = std::getenv("TARVEX_STRESS_SECONDS"))
        if (const int seconds = std::atoi(text); seconds > 0)
            return std::chrono::seconds(seconds);
    return std::chrono::seconds(kDefaultSeconds);
}

// A random hold-up of the calling thread: mostly none, sometimes a spin or a
// yield, now and then a sleep long enough for every waiter to go to sleep.
void RandomPause()
{
    thread_local std::minstd_rand random(static_cast<unsigned>(std::hash<std::thread::id>()(std::this_thread::get_id())));
    const unsigned roll = random() % 100;
    if (roll < 60)
        return;
    if (roll < 80) {
        for (unsigned i = random() % 2000; i > 0; --i)
            std::atomic_signal_fence(std::memory_order_seq_cst);
    } else if (roll < 92) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
    }
}

// Ends the process with a message when `progress` has not moved for
// kHangAfter: every thread may be asleep for good, and nothing else would
// end the test.
class Watchdog {
public:
    explicit Watchdog(const std::atomic<std::uint64_t>& progress, const std::atomic<const char*>& doing)
        : m_thread([this, &progress, &doing] { Watch(progress, doing); })
    {
    }
    ~Watchdog()
    {
        m_done.store(true);
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    void Watch(const std::atomic<std::uint64_t>& progress, const std::atomic<const char*>& doing)
    {
        std::uint64_t seen = progress.load();
        Clock::time_point since = Clock::now();
        while (!m_done.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (const std::uint64_t now = progress.load(); now != seen) {
                seen = now;
                since = Clock::now();
            } else if (Clock::now() - since > kHangAfter) {
                std::fprintf(stderr,
                             "wait stress: no progress for %lld s while %s, after %llu rounds: a wait has missed "
                             "its wake-up\n",
                             static_cast<long long>(kHangAfter.count()), doing.load(),
                             static_cast<unsigned long long>(seen));
                std::fflush(stderr);
                std::_Exit(EXIT_FAILURE);
            }
        }
    }

    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Numbers separated by single blanks or line ends, each the value of its
// text exactly (a count of eighths), some long, some short.
std::string RandomText(std::mt19937_64& random, std::size_t count, std::vector<double>& values)
{
    std::string text;
    values.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t whole = random() % (random() % 2 ? 10 : 100000000);
        const int eighths = static_cast<int>(random() % 8);
        const bool negative = random() % 4 == 0;
        if (negative)
            text += '-';
        text += std::to_string(whole);
        if (eighths != 0) {
            static const char* const kFractions[] = {"", ".125", ".25", ".375", ".5", ".625", ".75", ".875"};
            text += kFractions[eighths];
        }
        text += random() % 5 == 0 ? '\n' : ' ';
        const double value = static_cast<double>(whole) + eighths / 8.0;
        values.push_back(negative ? -value : value);
    }
    return text;
}

class WaitStress : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvex::SetMaxThreads(kThreads);
        tarvex::SetPiecePauseForTesting(&RandomPause);
    }
    void TearDown() override
    {
        tarvex::SetPiecePauseForTesting(nullptr);
        tarvex::SetMaxThreads(0);
    }
};

TEST_F(WaitStress, ReadsSideBySideWithRandomPausesOnEveryThread)
{
    std::atomic<std::uint64_t> rounds{0};
    std::atomic<const char*> doing{"starting"};
    const Watchdog watchdog(rounds, doing);
    TempFolder folder;
    std::mt19937_64 random(2027);
    std::vector<double> values;
    const Clock::time_point end = Clock::now() + StressTime();
    std::uint64_t failures = 0;
    while (Clock::now() < end && failures < 5) {
        const std::string text = RandomText(random, 200 + random() % 3000, values);
        // Tiny pieces and blocks: many pieces per read, each waiting for the
        // counts of those before it.
        NumberReader::BulkOptions options;
        options.minPiece = 16 + random() % 256;
        options.blockSize = options.minPiece * (2 + random() % 64);
        const bool fromFile = random() % 2 == 0;
        if (fromFile)
            TempFolder::Write("in.dat", text);
        doing.store(fromFile ? "reading a file side by side" : "reading memory side by side");
        std::unique_ptr<NumberReader> reader = fromFile ? std::make_unique<NumberReader>("in.dat")
                                                        : std::make_unique<NumberReader>(text.data(), text.size());
        std::vector<double> got(values.size() + 1, 0.5);
        const std::uint64_t read = reader->ReadMany(got.data(), got.size(), options);
        bool same = read == values.size();
        for (std::size_t i = 0; same && i < values.size(); ++i)
            same = std::bit_cast<std::uint64_t>(got[i]) == std::bit_cast<std::uint64_t>(values[i]);
        if (!same) {
            ++failures;
            ADD_FAILURE() << (fromFile ? "file" : "memory") << ": " << read << " of " << values.size()
                          << " numbers, or values that differ, with pieces of " << options.minPiece << " bytes";
        }
        ++rounds;

        // The pool alone: loops of random length whose bodies pause at
        // random, with random gaps between them, so that helpers and the
        // caller sleep as often as they poll.
        doing.store("running parallel loops");
        for (int loop = 0; loop < 8; ++loop) {
            const long count = 1 + static_cast<long>(random() % 40);
            std::vector<std::atomic<int>> calls(static_cast<std::size_t>(count));
            tarvex::ParallelFor(count, kThreads, 1 + static_cast<long>(random() % 3), [&](long i) {
                RandomPause();
                calls[static_cast<std::size_t>(i)].fetch_add(1);
            });
            for (long i = 0; i < count; ++i)
                ASSERT_EQ(calls[static_cast<std::size_t>(i)].load(), 1) << "index " << i << " of " << count;
            if (random() % 4 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
            ++rounds;
        }
    }
    doing.store("done");
    std::printf("%llu rounds in %lld s\n", static_cast<unsigned long long>(rounds.load()),
                static_cast<long long>(StressTime().count()));
}

} // namespace
