// What it costs the core's threads to join a parallel loop: the time from
// the start of a loop until every thread is in it, and the whole round trip
// of a loop that has nothing to do, after pauses of several lengths (the
// gaps a computation leaves between its loops, and longer ones after which
// the helpers sleep). A blocked elimination runs a few loops per panel, so
// on a machine where waking a thread is slow this is time every panel pays.
//   bench_thread_pool
#include "core/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::time_point since)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - since).count();
}

struct Times {
    double allInMedian;
    double allInWorst;
    double roundTripMedian;
};

// Each index waits until every thread holds one, so that the loop ends only
// when all threads have joined it.
Times Measure(int threads, std::chrono::microseconds pause, int loops)
{
    std::vector<double> allIn, roundTrip;
    for (int i = 0; i < loops; ++i) {
        std::this_thread::sleep_for(pause);
        std::atomic<int> arrived{0};
        const Clock::time_point start = Clock::now();
        tarvex::ParallelFor(threads, threads, 1, [&](long) {
            arrived.fetch_add(1);
            while (arrived.load() < threads)
                std::this_thread::yield();
        });
        allIn.push_back(Microseconds(start));
        const Clock::time_point empty = Clock::now();
        tarvex::ParallelFor(threads, threads, 1, [](long) {});
        roundTrip.push_back(Microseconds(empty));
    }
    std::sort(allIn.begin(), allIn.end());
    std::sort(roundTrip.begin(), roundTrip.end());
    return {allIn[allIn.size() / 2], allIn.back(), roundTrip[roundTrip.size() / 2]};
}

} // namespace

int main()
{
    const int most = tarvex::MaxThreads();
    std::printf("threads: %d (OMP_NUM_THREADS or all cores)\n", most);
    std::printf("%8s %10s %18s %18s %20s\n", "threads", "pause us", "all in: median us", "all in: worst us",
                "empty loop: median us");
    std::vector<int> counts{2, most / 2, most};
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    for (const int threads : counts) {
        if (threads < 2)
            continue;
        for (const int pause : {0, 100, 1000, 20000}) {
            const Times t = Measure(threads, std::chrono::microseconds(pause), pause >= 20000 ? 25 : 200);
            std::printf("%8d %10d %18.1f %18.1f %20.1f\n", threads, pause, t.allInMedian, t.allInWorst,
                        t.roundTripMedian);
        }
    }
    return 0;
}
