// The cost of a run's report beside x: the elimination with and without its
// summary (one pass over A for its largest element and Frobenius norm, half
// a pass over the reduced upper triangle), and that pass over A alone, on
// the same random system, timed in one run in alternating order so that the
// ratios hold on a noisy machine.
//   bench_report [n ...]       (default 1000 2000 4000)
#include "bench_support.h"
#include "core/elimination.h"
#include "core/norms.h"
#include "core/thread_pool.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using bench::Clock;
using bench::Seconds;

template <class F>
double Timed(F&& f)
{
    const Clock::time_point start = Clock::now();
    f();
    return Seconds(start);
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<int> orders = bench::Orders(argc, argv, {1000, 2000, 4000});

    std::printf("threads: %d; best of 10 runs each, in alternating order\n", tarvex::MaxThreads());
    std::printf("%6s %12s %14s %10s %12s %14s\n", "n", "solve s", "with summary s", "ratio", "measure A s",
                "measure/solve");
    for (const int n : orders) {
        tarvex::Matrix a(n, n);
        tarvex::Vector b(n);
        std::mt19937_64 random(42);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        for (long i = 0; i < static_cast<long>(n) * n; ++i)
            a.m_data[i] = unit(random);
        for (int i = 0; i < n; ++i)
            b.m_data[i] = unit(random);
        double plain = 1e300, summarised = 1e300, norms = 1e300;
        for (int repeat = 0; repeat < 10; ++repeat) {
            // Which goes first alternates: neither gets the warmer machine.
            tarvex::EliminationSummary summary;
            const auto withSummary = [&] { tarvex::ComputeSolution(a, b, nullptr, &summary); };
            const auto without = [&] { tarvex::ComputeSolution(a, b); };
            if (repeat % 2 == 0)
                plain = std::min(plain, Timed(without));
            summarised = std::min(summarised, Timed(withSummary));
            if (repeat % 2 == 1)
                plain = std::min(plain, Timed(without));
            norms = std::min(norms, Timed([&] { tarvex::MeasureMatrix(a); }));
        }
        std::printf("%6d %12.4f %14.4f %10.4f %12.5f %14.5f\n", n, plain, summarised, summarised / plain, norms,
                    norms / plain);
    }
    return 0;
}
