// Element updates per second of each tile kernel this processor runs, on one
// thread: a block of tiles taken through 128 steps again and again while it
// sits in cache, the way the trailing update uses them. The same table as
// the trial of core/kernel_selection.h measures on real work, without the
// threads and the memory traffic around it.
// Beside each rate, its share of the limit of the multiply-add path: an
// exact update costs three operations there (q = a y, r = a - q e, q + r y),
// so two pipes of L lanes give at most 2 L / 3 updates per cycle, at the
// clock measured here by a chain of dependent multiplications.
//   bench_kernels
//   bench_kernels --one-pass   each fast kernel once over the block, printing
//                              the updates it made: under
//   valgrind --tool=callgrind bench_kernels --one-pass, callgrind_annotate's
//   count for a kernel's function divided by them is its instructions per
//   update, a figure that holds on any processor of the instruction set.
#include "core/elimination_kernels.h"
#include "core/kernel_registry.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Updates per second, best of `bursts` runs of `rounds` passes over the
// block; *updatesPerBurst gets the updates of one run.
double Rate(const tarvex::EliminationKernels& k, bool fast, int bursts, int rounds, long* updatesPerBurst = nullptr)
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
    int refused = 0;
    double best = 0.0;
    for (int burst = 0; burst < bursts; ++burst) {
        long updates = 0;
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
        best = std::max(best, static_cast<double>(updates) / seconds);
        if (updatesPerBurst)
            *updatesPerBurst = updates;
    }
    if (refused)
        std::printf("  (%d tiles refused)\n", refused);
    return best;
}

// Cycles per second of this core: a chain of integer multiplications, each
// needing the one before, takes 3 cycles apiece on the x86 cores of the last
// fifteen years (additions no longer serve: some cores fold a chain of them
// at renaming). 0 where no such chain is written here.
double ClockHz()
{
#if defined(__x86_64__)
    double best = 0.0;
    for (int burst = 0; burst < 40; ++burst) {
        constexpr long kProducts = 1'000'000;
        long x = 3;
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < kProducts / 10; ++i)
            asm volatile("imul %0, %0\n\timul %0, %0\n\timul %0, %0\n\timul %0, %0\n\timul %0, %0\n\t"
                         "imul %0, %0\n\timul %0, %0\n\timul %0, %0\n\timul %0, %0\n\timul %0, %0"
                         : "+r"(x));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, 3.0 * static_cast<double>(kProducts) / seconds);
    }
    return best;
#else
    return 0.0;
#endif
}

int Lanes(const tarvex::EliminationKernels& k)
{
    switch (k.isa) {
    case tarvex::InstructionSet::Avx512:
        return 8;
    case tarvex::InstructionSet::Avx2:
        return 4;
    default:
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--one-pass") == 0) {
        for (const tarvex::EliminationKernels* k : tarvex::RunnableKernelSets()) {
            if (!k->fastTile)
                continue;
            long updates = 0;
            Rate(*k, true, 1, 1, &updates);
            std::printf("%-16s %ld updates\n", k->name, updates);
        }
        return 0;
    }
    const double clock = ClockHz();
    if (clock > 0)
        std::printf("clock: %.2f GHz (dependent multiplications); limit: 2 multiply-add pipes x lanes / 3 updates a cycle\n",
                    clock * 1e-9);
    std::printf("%-16s %6s %16s %16s %12s\n", "kernels", "tile", "fast G upd/s", "exact G upd/s", "of limit");
    for (const tarvex::EliminationKernels* k : tarvex::RunnableKernelSets()) {
        char tile[16];
        std::snprintf(tile, sizeof tile, "%dx%d", k->tileRows, k->tileColumns);
        // The best of many short bursts: on a shared machine most of them
        // run undisturbed.
        const double exact = Rate(*k, false, 8, 3);
        const double fast = k->fastTile ? Rate(*k, true, 40, 3) : 0.0;
        const double limit = clock * 2.0 * Lanes(*k) / 3.0;
        char share[16] = "-";
        if (clock > 0 && k->fastTile)
            std::snprintf(share, sizeof share, "%.2f", fast / limit);
        if (k->fastTile)
            std::printf("%-16s %6s %16.2f %16.2f %12s\n", k->name, tile, fast * 1e-9, exact * 1e-9, share);
        else
            std::printf("%-16s %6s %16s %16.2f %12s\n", k->name, tile, "-", exact * 1e-9, share);
        std::fflush(stdout);
    }
    return 0;
}
