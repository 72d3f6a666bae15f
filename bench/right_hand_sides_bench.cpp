// Time of ComputeSolution for k right-hand sides at once against one, on the
// same random system, measured alternately in one run so that the ratio holds
// on a busy machine.
//   bench_right_hand_sides [n ...]       (default 4000): one column as a
// Vector against blocks of 4 and 16 columns
#include "bench_support.h"
#include "core/elimination.h"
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

} // namespace

int main(int argc, char** argv)
{
    const std::vector<int> orders = bench::Orders(argc, argv, {4000});
    const int widths[] = {4, 16};
    const int repeats = 3;

    std::printf("threads: %d; best of %d, the runs of each width taking turns\n", tarvex::MaxThreads(), repeats);
    std::printf("%6s %12s %12s %12s %12s %12s\n", "n", "1 column s", "4 columns s", "16 columns s", "4 / 1", "16 / 1");
    for (const int n : orders) {
        tarvex::Matrix a(n, n);
        std::mt19937_64 random(42);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                a.SetAt(r, c, unit(random));
        tarvex::Vector b(n);
        for (int r = 0; r < n; ++r)
            b.SetAt(r, unit(random));
        std::vector<tarvex::Matrix> blocks;
        for (const int k : widths) {
            blocks.emplace_back(n, k);
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < k; ++c)
                    blocks.back().SetAt(r, c, unit(random));
        }

        double best[3] = {1e300, 1e300, 1e300};
        for (int i = 0; i < repeats; ++i) {
            Clock::time_point start = Clock::now();
            const tarvex::Vector x = tarvex::ComputeSolution(a, b);
            best[0] = std::min(best[0], Seconds(start));
            for (std::size_t w = 0; w < blocks.size(); ++w) {
                start = Clock::now();
                const tarvex::Matrix xs = tarvex::ComputeSolution(a, blocks[w]);
                best[w + 1] = std::min(best[w + 1], Seconds(start));
            }
        }
        std::printf("%6d %12.3f %12.3f %12.3f %12.2f %12.2f\n", n, best[0], best[1], best[2], best[1] / best[0],
                    best[2] / best[0]);
        std::fflush(stdout);
    }
    return 0;
}
