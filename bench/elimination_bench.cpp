// Time of the exact elimination against the plain method and against LAPACK's
// dgesv (partial pivoting, here OpenBLAS) on the same random system, all
// measured in one run so that the ratios hold on a noisy machine. Ends with
// the kernel set the process chose and the table of the candidates' rates
// measured on the trailing updates (core/kernel_selection.h).
//   bench_elimination [--no-plain] [n ...]    (default 500 1000 2000 4000 10000)
// The plain method is timed up to n = 2000 only (about n^3 divisions; not at
// all with --no-plain), and where it is timed the two solutions are compared
// bit for bit. "G upd/s" is the elimination's n^3 / 3 element updates per
// second and thread, to set beside the kernels' rates (bench_kernels).
#include "bench_support.h"
#include "uniform_system.h"
#include "core/elimination.h"
#include "core/kernel_selection.h"
#include "core/reference_elimination.h"
#include "core/thread_pool.h"

#include <lapacke.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <dlfcn.h>

namespace {

using bench::Clock;
using bench::Seconds;

// Lets the other library's idle threads stop spinning before the next timing.
void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }

// OpenBLAS names the kernels it runs; another LAPACK has no such call.
const char* BlasCore()
{
    using CoreName = char* (*)();
    if (auto name = reinterpret_cast<CoreName>(::dlsym(RTLD_DEFAULT, "openblas_get_corename")))
        return name();
    return "(not OpenBLAS)";
}

int BlasThreads()
{
    using Threads = int (*)();
    if (auto threads = reinterpret_cast<Threads>(::dlsym(RTLD_DEFAULT, "openblas_get_num_threads")))
        return threads();
    return 0;
}

void PrintChoice()
{
    const tarvex::KernelChoice& choice = tarvex::KernelChoice::ForProcess();
    std::printf("kernel set: %s (%s)\n", choice.Current().name,
                choice.Decided() ? "measured" : "default: no order large enough to measure");
    const std::vector<tarvex::CandidateRate> rates = choice.Rates();
    if (rates.empty())
        return;
    // G updates per second per thread; finalists took the second round, and
    // the chosen set is the finalist of the highest median.
    std::printf("%-16s %8s %8s %8s\n", "candidate", "samples", "best", "median");
    for (const tarvex::CandidateRate& r : rates)
        std::printf("%-16s %8zu %8.2f %8.2f%s%s\n", r.kernels->name, r.samples.size(), r.Best() * 1e-9,
                    r.Median() * 1e-9, r.finalist ? "  finalist" : "",
                    r.kernels == &choice.Current() ? "  <- chosen" : "");
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> orders;
    bool timePlain = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-plain") == 0)
            timePlain = false;
        else
            orders.push_back(bench::OrderOf(argv[i]));
    }
    if (orders.empty())
        orders = {500, 1000, 2000, 4000, 10000};

    std::printf("threads: %d (OMP_NUM_THREADS or all cores); dgesv: core %s, %d threads\n", tarvex::MaxThreads(),
                BlasCore(), BlasThreads());
    std::printf("%6s %12s %12s %12s %12s %12s %12s %s\n", "n", "plain s", "fast s", "dgesv s", "plain/fast",
                "fast/dgesv", "G upd/s", "same bits");
    for (const int n : orders) {
        tarvex::Matrix a(n, n);
        tarvex::Vector b(n);
        bench::UniformSystem(a, b);
        const int repeats = n <= 2000 ? 3 : 1;

        tarvex::Vector fastX(0);
        Settle();
        const double fast = bench::BestOf(repeats, [&] { fastX = tarvex::ComputeSolution(a, b); });

        double plain = -1.0;
        const char* same = "-";
        if (timePlain && n <= 2000) {
            tarvex::Vector plainX(0);
            plain = bench::BestOf(1, [&] { plainX = tarvex::ReferenceComputeSolution(a, b); });
            same = std::memcmp(plainX.m_data, fastX.m_data, sizeof(double) * static_cast<std::size_t>(n)) == 0
                       ? "yes"
                       : "NO";
        }

        // dgesv works in place on a column-major copy, made outside the timing.
        std::vector<double> columnMajor(static_cast<std::size_t>(n) * n), rhs(static_cast<std::size_t>(n));
        std::vector<lapack_int> pivots(static_cast<std::size_t>(n));
        Settle();
        double dgesvOnly = 1e300;
        for (int i = 0; i < repeats; ++i) {
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < n; ++c)
                    columnMajor[static_cast<std::size_t>(c) * n + r] = a.GetAt(r, c);
            std::copy(b.m_data, b.m_data + n, rhs.begin());
            const Clock::time_point start = Clock::now();
            LAPACKE_dgesv(LAPACK_COL_MAJOR, n, 1, columnMajor.data(), n, pivots.data(), rhs.data(), n);
            dgesvOnly = std::min(dgesvOnly, Seconds(start));
        }

        const double rate = static_cast<double>(n) * n * n / 3.0 / fast / tarvex::MaxThreads() * 1e-9;
        if (plain >= 0)
            std::printf("%6d %12.3f %12.3f %12.3f %12.1f %12.2f %12.2f %s\n", n, plain, fast, dgesvOnly, plain / fast,
                        fast / dgesvOnly, rate, same);
        else
            std::printf("%6d %12s %12.3f %12.3f %12s %12.2f %12.2f %s\n", n, "-", fast, dgesvOnly, "-",
                        fast / dgesvOnly, rate, same);
        std::fflush(stdout);
    }
    PrintChoice();
    return 0;
}
