// What a run's judgement of x costs beside the elimination that gave it, on
// the same random system, in one run:
//   apart    the measures of A a run with a report takes before the
//            elimination, one function after the other: its largest element
//            and Frobenius norm (MeasureMatrix, for the report's eta), each
//            row's largest element and ||D A||_1 (for the estimate);
//   measure  the same in one pass (MeasureForEstimate), as the run takes them;
//   A only   MeasureMatrix alone, which the report needs without an estimate;
//   solves   the condition estimate's solves with the kept factors;
//   summary  the elimination's summary (smallest pivot, growth).
// "estimate" is what the estimate adds to the elimination, (measure - A only
// + solves) / elimination; "all" is (measure + solves + summary) /
// elimination.
//   bench_condition_estimate [n ...]    (default 1000 2000 4000 10000)
// Each figure is the median of several runs (fewer at large n), taken in
// turns with the elimination's so that a slower spell of the machine falls
// on all of them. The elimination works in a copy of A made before its
// clock starts, as a run that hands its matrix over does. OMP_NUM_THREADS
// sets the threads.
#include "bench_support.h"
#include "uniform_system.h"
#include "core/condition_estimate.h"
#include "core/elimination_summary.h"
#include "core/factorisation.h"
#include "core/norms.h"
#include "core/thread_pool.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

template <class F>
double Timed(F&& f)
{
    const bench::Clock::time_point start = bench::Clock::now();
    f();
    return bench::Seconds(start);
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<int> orders = bench::Orders(argc, argv, {1000, 2000, 4000, 10000});
    std::printf("threads: %d; medians, ratios to the elimination\n", tarvex::MaxThreads());
    std::printf("%6s %5s %9s %9s %9s %9s %9s %9s %9s %7s %7s %6s\n", "n", "runs", "elim s", "apart s", "measure s",
                "A only s", "solves s", "summary s", "estimate", "summary", "all", "solves");
    for (const int n : orders) {
        tarvex::Matrix a(n, n);
        tarvex::Vector b(n);
        bench::UniformSystem(a, b);
        const int runs = n <= 2000 ? 11 : n <= 4000 ? 5 : 3;
        std::vector<double> elimination, apart, norms, report, solves, summary;
        int solveCount = 0;
        for (int i = 0; i < runs; ++i) {
            tarvex::Matrix work(a);
            tarvex::Vector reduced(b);
            tarvex::EliminationTrace trace;
            std::unique_ptr<tarvex::Factorisation> f;
            elimination.push_back(Timed([&] {
                f = std::make_unique<tarvex::Factorisation>(std::move(work), reduced, tarvex::Pivoting::kMethod,
                                                            &trace);
            }));
            apart.push_back(Timed([&] {
                tarvex::MeasureMatrix(a);
                tarvex::ScaledOneNorm(a, tarvex::RowLargest(a));
            }));
            tarvex::MatrixMeasures m;
            norms.push_back(Timed([&] { m = tarvex::MeasureForEstimate(a); }));
            report.push_back(Timed([&] { tarvex::MeasureMatrix(a); }));
            solves.push_back(Timed([&] {
                solveCount = tarvex::EstimateCondition(m.scaledNorm, m.rowLargest, *f).solves;
            }));
            summary.push_back(Timed([&] { tarvex::SummarizeElimination(f->Reduced(), trace, m.size, m.rowLargest); }));
        }
        const double e = Median(elimination), p = Median(apart), m = Median(norms), r = Median(report),
                     s = Median(solves), u = Median(summary);
        std::printf("%6d %5d %9.4f %9.5f %9.5f %9.5f %9.5f %9.5f %9.4f %7.4f %7.4f %6d\n", n, runs, e, p, m, r, s, u,
                    (m - r + s) / e, u / e, (m + s + u) / e, solveCount);
        std::fflush(stdout);
    }
    return 0;
}
