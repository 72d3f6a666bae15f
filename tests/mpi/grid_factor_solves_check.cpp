// The grid's solves with its kept factors against the core's with its own,
// bit for bit, and the condition estimate made from each, for one process
// grid (the shape given as ROWSxCOLUMNS, the run's process count). Each
// named case is a matrix and a block size, eliminated by the method and
// with pivot rows chosen by size; every process makes the same
// matrix, holds its blocks of it and eliminates them with the others, and
// rank 0 names every case whose results differ. Run by test_grid_solve.py
// under mpirun for each grid.
#include "core/condition_estimate.h"
#include "core/factorisation.h"
#include "core/higham_estimate.h"
#include "core/norms.h"
#include "mpi/distributed_elimination.h"
#include "mpi/distributed_factor_solves.h"
#include "mpi/distributed_solution.h"
#include "mpi/distributed_system.h"
#include "mpi/process_grid.h"

#include <mpi.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tarvex;

// Element (i, j) of a case's matrix of order n from its generator.
using Element = std::function<double(std::mt19937_64&, int i, int j, int n)>;

double Uniform(std::mt19937_64& rng) { return std::uniform_real_distribution<double>(-1.0, 1.0)(rng); }

struct Case {
    const char* name;
    int order;
    std::int64_t blockSize;
    Element element;
};

const Case kCases[] = {
    {"order_one", 1, 4, [](std::mt19937_64& g, int, int, int) { return Uniform(g) + 2.0; }},
    {"order_two", 2, 1, [](std::mt19937_64& g, int, int, int) { return Uniform(g); }},
    {"dense_blocks_of_3", 37, 3, [](std::mt19937_64& g, int, int, int) { return Uniform(g); }},
    // Past one block of the rough solves' 64 columns and their 8-row groups,
    // with bands that do not line up with either.
    {"dense_past_two_rough_blocks", 150, 7, [](std::mt19937_64& g, int, int, int) { return Uniform(g); }},
    {"dense_default_block", 200, 64, [](std::mt19937_64& g, int, int, int) { return Uniform(g); }},
    {"dense_one_band", 70, 100, [](std::mt19937_64& g, int, int, int) { return Uniform(g); }},
    // Exact zeros everywhere: divisors of 0 skipped, exchanges at zero pivots.
    {"sparse_integers", 90, 5,
     [](std::mt19937_64& g, int i, int j, int) {
         const double u = Uniform(g);
         return i == j && i % 11 == 0 ? 0.0 : std::fabs(u) < 0.6 ? 0.0 : std::round(4.0 * u);
     }},
    {"zero_leading_columns", 81, 4,
     [](std::mt19937_64& g, int i, int j, int) { return i < j + 3 && j < 30 ? 0.0 : Uniform(g); }},
    {"tiny_pivot", 66, 8,
     [](std::mt19937_64& g, int i, int j, int) {
         return i == 0 && j == 0 ? 1e-20 : Uniform(g) + (i == j ? 4.0 : 0.0);
     }},
    {"hilbert", 12, 2, [](std::mt19937_64&, int i, int j, int) { return 1.0 / (i + j + 1); }},
    // A row whose largest element is subnormal: its scale goes in two steps.
    {"subnormal_row", 20, 3,
     [](std::mt19937_64& g, int i, int j, int) {
         return i == 5 ? 1e-310 * Uniform(g) : Uniform(g) + (i == j ? 3.0 : 0.0);
     }},
    {"rows_of_many_sizes", 75, 6,
     [](std::mt19937_64& g, int i, int, int) { return std::ldexp(Uniform(g), (i * 37) % 120 - 60); }},
};

std::vector<double> MatrixOf(const Case& c)
{
    std::mt19937_64 rng(static_cast<std::uint64_t>(c.order) * 7919u + 1u);
    std::vector<double> a(static_cast<std::size_t>(c.order) * c.order);
    for (int i = 0; i < c.order; ++i)
        for (int j = 0; j < c.order; ++j)
            a[static_cast<std::size_t>(i) * c.order + j] = c.element(rng, i, j, c.order);
    return a;
}

Vector VectorOf(int n, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    Vector v(n);
    for (int i = 0; i < n; ++i)
        v.m_data[i] = Uniform(rng);
    return v;
}

bool SameBits(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

bool Same(const Vector& a, const Vector& b)
{
    if (a.m_count != b.m_count)
        return false;
    for (int i = 0; i < a.m_count; ++i)
        if (!SameBits(a.m_data[i], b.m_data[i]))
            return false;
    return true;
}

// The names of the results of case c, eliminated with pivoting, that differ
// from the core's.
std::string Check(const ProcessGrid& grid, const Case& c, Pivoting pivoting)
{
    const int n = c.order;
    const std::vector<double> elements = MatrixOf(c);
    const Matrix a(n, n, elements.data());
    DistributedSystem system(grid, n, 1, c.blockSize);
    const BlockCyclic& rows = system.rows();
    const BlockCyclic& columns = system.columns();
    for (std::int64_t lr = 0; lr < rows.LocalCount(); ++lr)
        for (std::int64_t lc = 0; lc < columns.LocalCount(); ++lc) {
            const std::int64_t i = rows.Global(lr);
            const std::int64_t j = columns.Global(lc);
            system.Row(lr)[lc] = j < n ? a.GetAt(static_cast<int>(i), static_cast<int>(j)) : 1.0;
        }
    const std::vector<double> rowLargest = RowLargestDistributed(grid, system);
    const double scaledNorm = ScaledOneNormDistributed(grid, system, rowLargest);
    const std::vector<int> exchanges = EliminateDistributed(grid, system, pivoting, nullptr);
    const GridFactors gridFactors(grid, system, exchanges);
    const Factorisation factors(a, pivoting);

    std::string differ;
    const auto expect = [&](bool same, const char* what) {
        if (!same)
            differ += std::string(" ") + what;
    };
    expect(exchanges == factors.Exchanges(), "exchanges");
    expect(SameBits(scaledNorm, ScaledOneNorm(a, RowLargest(a))), "scaled_norm");
    expect(gridFactors.HasUnusablePivot() == factors.HasUnusablePivot(), "unusable_pivot");
    const Vector b = VectorOf(n, 11);
    const Vector d = VectorOf(n, 12);
    expect(Same(gridFactors.Solve(b), factors.Solve(b)), "solve");
    expect(Same(gridFactors.SolveRoughly(b), factors.SolveRoughly(b)), "solve_roughly");
    const auto both = gridFactors.SolveRoughly(b, d);
    const auto coreBoth = factors.SolveRoughly(b, d);
    expect(Same(both.first, coreBoth.first) && Same(both.second, coreBoth.second), "solve_roughly_both");
    expect(Same(gridFactors.SolveTransposed(d), factors.SolveTransposed(d)), "solve_transposed");
    const ConditionEstimate mine = EstimateConditionFrom(scaledNorm, rowLargest, gridFactors);
    const ConditionEstimate core = EstimateCondition(a, RowLargest(a), factors);
    expect(SameBits(mine.condition, core.condition) && SameBits(mine.rcond, core.rcond) &&
               SameBits(mine.inverseNorm, core.inverseNorm) && mine.solves == core.solves &&
               mine.breakdown == core.breakdown,
           "estimate");
    return differ;
}

} // namespace

int main(int argc, char** argv)
{
    MPI_Init(&argc, &argv);
    int size = 1;
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    const std::optional<GridShape> shape = argc > 1 ? ParseGridShape(argv[1]) : GridShape{1, size};
    int failures = 0;
    if (!shape || shape->rows * shape->columns != size) {
        std::fprintf(stderr, "usage: mpirun -np P %s ROWSxCOLUMNS (a grid of P processes)\n", argv[0]);
        failures = 1;
    } else {
        const ProcessGrid grid(*shape);
        for (const Case& c : kCases)
            for (const Pivoting pivoting : {Pivoting::kMethod, Pivoting::kPartial}) {
                const std::string differ = Check(grid, c, pivoting);
                if (!differ.empty()) {
                    ++failures;
                    if (grid.rank() == 0)
                        std::fprintf(stderr, "%s (%s): differs from the core's in%s\n", c.name,
                                     pivoting == Pivoting::kMethod ? "the method" : "pivot rows chosen by size",
                                     differ.c_str());
                }
            }
    }
    MPI_Finalize();
    return failures == 0 ? 0 : 1;
}
