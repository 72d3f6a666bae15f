// Threads lent to a leader's loops: every index of every loop is called
// exactly once, and a loop returns only once all its calls have, whether
// no thread helps or several join at any moment; the first exception
// thrown reaches the leader after the loop; closing releases the helpers,
// also those that come after it.
#include "core/lent_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using tarvex::LentThreads;

struct Team {
    const char* name;
    int helpers;
    bool lateHelpers; // they start after the leader's first loops
};

// clang-format off
const Team kTeams[] = {
    {"NoHelper",         0, false},
    {"OneHelper",        1, false},
    {"SeveralHelpers",   5, false},
    {"HelpersJoinLater", 3, true},
};
// clang-format on

TEST(LentThreads, EveryIndexOnceInEveryLoop)
{
    for (const Team& team : kTeams) {
        SCOPED_TRACE(team.name);
        LentThreads lent;
        lent.Open();
        std::atomic<bool> go{!team.lateHelpers};
        std::vector<std::thread> helpers;
        for (int h = 0; h < team.helpers; ++h)
            helpers.emplace_back([&] {
                while (!go.load())
                    std::this_thread::yield();
                lent.Help();
            });
        // Loops of every size, each one's calls counted, and checked as
        // soon as it returns: a call still running or one of the next loop
        // taken for this one would show.
        std::vector<std::atomic<int>> calls(300);
        bool wrong = false; // then the helpers are released before the test ends
        for (int loop = 0; loop < 400 && !wrong; ++loop) {
            if (loop == 50)
                go.store(true);
            const long count = loop % 300;
            for (long i = 0; i < count; ++i)
                calls[static_cast<std::size_t>(i)].store(0);
            lent.Run(count, [&](long i) {
                if (i % 7 == 0)
                    std::this_thread::yield();
                calls[static_cast<std::size_t>(i)].fetch_add(1);
            });
            for (long i = 0; i < count && !wrong; ++i) {
                wrong = calls[static_cast<std::size_t>(i)].load() != 1;
                EXPECT_FALSE(wrong) << "loop " << loop << ", index " << i << " called "
                                    << calls[static_cast<std::size_t>(i)].load() << " times";
            }
        }
        go.store(true);
        lent.Close();
        for (std::thread& h : helpers)
            h.join();
    }
}

TEST(LentThreads, TheFirstExceptionReachesTheLeaderAfterTheLoop)
{
    LentThreads lent;
    lent.Open();
    std::thread helper([&] { lent.Help(); });
    std::atomic<int> calls{0};
    try {
        lent.Run(100, [&](long i) {
            calls.fetch_add(1);
            if (i == 10)
                throw std::runtime_error("index 10");
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "index 10");
    }
    EXPECT_EQ(calls.load(), 100); // the others were still called
    // The next loop runs as usual.
    std::atomic<int> again{0};
    lent.Run(20, [&](long) { again.fetch_add(1); });
    EXPECT_EQ(again.load(), 20);
    lent.Close();
    helper.join();
}

TEST(LentThreads, ClosedItRunsLoopsOnTheLeaderAndHelpersReturnAtOnce)
{
    LentThreads lent;
    lent.Open();
    lent.Close();
    std::thread helper([&] { lent.Help(); }); // returns: closed
    helper.join();
    const std::thread::id leader = std::this_thread::get_id();
    int calls = 0;
    lent.Run(10, [&](long) {
        EXPECT_EQ(std::this_thread::get_id(), leader);
        ++calls;
    });
    EXPECT_EQ(calls, 10);
}

} // namespace
