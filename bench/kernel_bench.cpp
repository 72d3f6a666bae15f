// Element updates per second of each tile kernel this processor runs, on one
// thread: a block of tiles taken through 128 steps again and again while it
// sits in cache, the way the trailing update uses them. The same table as
// the trial of core/kernel_selection.h measures on real work, without the
// threads and the memory traffic around it.
//   bench_kernels
#include "core/elimination_kernels.h"
#include "core/kernel_registry.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {

double Rate(const tarvex::EliminationKernels& k, bool fast)
{
    constexpr int kSteps = 128;
    const int mr = k.tileRows;
    const int nr = k.tileColumns;
    // About 48 x 96 elements, whole tiles of every shape.
    const int rows = 48 / mr * mr;
    const int columns = 96 / nr * nr;
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> unit(1.0, 2.0);
    std::vector<double> a(static_cast<std::size_t>(rows) * columns), p(static_cast<std::size_t>(kSteps) * columns);
    std::vector<double> e(static_cast<std::size_t>(kSteps) * rows), y(e.size());
    std::vector<std::uint8_t> kind(e.size(), tarvex::kStepFast);
    for (double& v : a)
        v = unit(random);
    for (double& v : p)
        v = unit(random);
    for (std::size_t i = 0; i < e.size(); ++i) {
        e[i] = 0.7 * unit(random);
        y[i] = 1.0 / e[i];
    }
    long updates = 0;
    int refused = 0;
    const int rounds = k.fastTile ? 60 : 6;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round)
        for (int c = 0; c < columns; c += nr)
            for (int r = 0; r < rows; r += mr) {
                const std::size_t block = static_cast<std::size_t>(r / mr) * kSteps * mr;
                const tarvex::TileSteps t{a.data() + static_cast<std::size_t>(r) * columns + c, columns,
                                          p.data() + c, columns, e.data() + block, y.data() + block,
                                          kind.data() + block, mr, kSteps};
                if (fast)
                    refused += !k.fastTile(t, false);
                else
                    k.exactTile(t);
                updates += static_cast<long>(mr) * nr * kSteps;
            }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (refused)
        std::printf("  (%d tiles refused)\n", refused);
    return static_cast<double>(updates) / seconds;
}

} // namespace

int main()
{
    std::printf("%-16s %6s %16s %16s\n", "kernels", "tile", "fast G upd/s", "exact G upd/s");
    for (const tarvex::EliminationKernels* k : tarvex::RunnableKernelSets()) {
        char tile[16];
        std::snprintf(tile, sizeof tile, "%dx%d", k->tileRows, k->tileColumns);
        if (k->fastTile)
            std::printf("%-16s %6s %16.2f %16.2f\n", k->name, tile, Rate(*k, true) * 1e-9, Rate(*k, false) * 1e-9);
        else
            std::printf("%-16s %6s %16s %16.2f\n", k->name, tile, "-", Rate(*k, false) * 1e-9);
        std::fflush(stdout);
    }
    return 0;
}
