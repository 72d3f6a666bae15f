// The cost of the condition estimate on the process grid beside the
// elimination it follows, in one run: the benchmarks' uniform system of
// order N made on every process, each process's blocks set, then timed
// between barriers: the grid's elimination (EliminateDistributed), and the
// estimate (the scaled 1-norm, the factors' diagonal and Higham's solves
// with A and A^T on the grid).
//   mpirun -np P bench_grid_estimate [--grid RxC] [--block-size NB] -n N
// Prints "grid-estimate P RxC NB N ELIMINATION ESTIMATE RATIO SOLVES COPY" on
// rank 0, COPY being the part of ESTIMATE that copies the factors into the
// solves' bands.
#include "core/higham_estimate.h"
#include "core/matrix.h"
#include "core/vector.h"
#include "mpi/distributed_elimination.h"
#include "mpi/distributed_factor_solves.h"
#include "mpi/distributed_solution.h"
#include "mpi/distributed_system.h"
#include "mpi/grid_options.h"
#include "mpi/process_grid.h"
#include "uniform_system.h"

#include <mpi.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    MPI_Init(&argc, &argv);
    int size = 1;
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const tarvex::GridOptions options = tarvex::GridOptions::Parse(arguments, size);
    int n = 0;
    for (std::size_t i = 0; i + 1 < options.rest.size(); i += 2)
        if (options.rest[i] == "-n")
            n = std::stoi(options.rest[i + 1]);
    int status = 0;
    if (!options.error.empty() || n <= 0) {
        std::fputs("usage: mpirun -np P bench_grid_estimate [--grid RxC] [--block-size NB] -n N\n", stderr);
        status = 1;
    } else {
        const tarvex::ProcessGrid grid(options.shape);
        tarvex::DistributedSystem system(grid, n, 1, options.blockSize);
        {
            tarvex::Matrix a(n, n);
            tarvex::Vector b(n);
            bench::UniformSystem(a, b);
            const tarvex::BlockCyclic& rows = system.rows();
            const tarvex::BlockCyclic& columns = system.columns();
            for (std::int64_t lr = 0; lr < rows.LocalCount(); ++lr)
                for (std::int64_t lc = 0; lc < columns.LocalCount(); ++lc) {
                    const int i = static_cast<int>(rows.Global(lr));
                    const int j = static_cast<int>(columns.Global(lc));
                    system.Row(lr)[lc] = j < n ? a.GetAt(i, j) : b.GetAt(i);
                }
        }
        const std::vector<double> rowLargest = tarvex::RowLargestDistributed(grid, system);
        MPI_Barrier(MPI_COMM_WORLD);
        const double t0 = MPI_Wtime();
        const std::vector<int> exchanges =
            tarvex::EliminateDistributed(grid, system, tarvex::Pivoting::kMethod, nullptr);
        MPI_Barrier(MPI_COMM_WORLD);
        const double t1 = MPI_Wtime();
        // (The scaled norm is taken from the factors here, where the run
        // takes it from A before the elimination: the same work.)
        const double norm = tarvex::ScaledOneNormDistributed(grid, system, rowLargest);
        const tarvex::GridFactors factors(grid, system, exchanges);
        MPI_Barrier(MPI_COMM_WORLD);
        const double copied = MPI_Wtime();
        const tarvex::ConditionEstimate c = tarvex::EstimateConditionFrom(norm, rowLargest, factors);
        MPI_Barrier(MPI_COMM_WORLD);
        const double t2 = MPI_Wtime();
        if (grid.rank() == 0)
            std::printf("grid-estimate %d %dx%d %lld %d %.3f %.3f %.4f %d %.3f\n", size, grid.rows(), grid.columns(),
                        static_cast<long long>(options.blockSize), n, t1 - t0, t2 - t1, (t2 - t1) / (t1 - t0), c.solves,
                        copied - t1);
    }
    MPI_Finalize();
    return status;
}
