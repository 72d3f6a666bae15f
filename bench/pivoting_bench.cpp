// What the choices of a solve cost, side by side in one run on the same
// random system: the method (ComputeSolution), the method's factors kept
// and b solved with them afterwards (Factorisation, as for several
// right-hand sides), the elimination with pivot rows chosen by size as a
// run takes it with one right-hand side (b eliminated along, then the back
// substitution), and what the estimates and the refinement add.
//   bench_pivoting [n ...]    (default 1000 2000 4000 10000)
// The three eliminations run in turn, several times (fewer at n >= 4000),
// so that a slower spell of a shared machine falls on all of them; each of
// their figures is the median, in seconds. The estimates are the best of a
// few runs. The ratios are to the method's time in the same run.
// OMP_NUM_THREADS sets the threads, as for every solve.
#include "bench_support.h"
#include "uniform_system.h"
#include "core/elimination.h"
#include "core/condition_estimate.h"
#include "core/extended_residual.h"
#include "core/factorisation.h"
#include "core/norms.h"
#include "core/refinement.h"
#include "core/thread_pool.h"

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<int> orders = bench::Orders(argc, argv, {1000, 2000, 4000, 10000});
    std::printf("threads: %d\n", tarvex::MaxThreads());
    std::printf("%6s %10s %10s %10s %8s %8s %10s %8s %10s %8s\n", "n", "method s", "kept s", "partial s", "kept/m",
                "part/m", "estimate s", "est/m", "refine s", "ref/m");
    for (const int n : orders) {
        tarvex::Matrix a(n, n);
        tarvex::Vector b(n);
        bench::UniformSystem(a, b);
        const int repeats = n < 4000 ? 3 : 1;
        const int turns = n < 4000 ? 7 : 3;
        std::vector<double> methods, keeps, partials;
        for (int i = 0; i < turns; ++i) {
            methods.push_back(bench::BestOf(1, [&] { tarvex::ComputeSolution(a, b); }));
            keeps.push_back(bench::BestOf(1, [&] { tarvex::Factorisation(a).Solve(b); }));
            partials.push_back(bench::BestOf(1, [&] {
                tarvex::Vector reduced(b);
                const tarvex::Factorisation f(a, reduced, tarvex::Pivoting::kPartial, nullptr);
                f.Solution(reduced);
            }));
        }
        const double method = bench::Median(methods);
        const double kept = bench::Median(keeps);
        const double partial = bench::Median(partials);
        // The estimate with the bound (its residual included), and one
        // refinement, on the method's factors.
        const tarvex::Factorisation f(a);
        const tarvex::Vector x0 = f.Solve(b);
        double estimate = 1e300, refine = 1e300;
        for (int i = 0; i < repeats; ++i) {
            estimate = std::min(estimate, bench::BestOf(1, [&] {
                                    const std::vector<double> rows = tarvex::RowLargest(a);
                                    const tarvex::ConditionEstimate c = tarvex::EstimateCondition(a, rows, f);
                                    tarvex::ForwardErrorBound(c, rows, tarvex::ExtendedResidual(a, x0, b), x0);
                                }));
            refine = std::min(refine, bench::BestOf(1, [&] {
                                  tarvex::Vector x(x0);
                                  tarvex::Refine(a, b, f, tarvex::MeasureMatrix(a).norm, x);
                              }));
        }
        std::printf("%6d %10.3f %10.3f %10.3f %8.3f %8.3f %10.4f %8.3f %10.4f %8.3f\n", n, method, kept, partial,
                    kept / method, partial / method, estimate, estimate / method, refine, refine / method);
        std::fflush(stdout);
    }
    return 0;
}
