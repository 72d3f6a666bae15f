// ScaLAPACK's pdgesv on the matrix file that tarvex-solve-mpi reads, on the
// same process grid, block size and block-cyclic layout: the blocks are read
// by tarvex-solve-mpi's own reading, turned column-major as ScaLAPACK keeps
// them, and only pdgesv itself is timed (between two barriers).
//   mpirun -np P bench_pdgesv [--grid RxC] [--block-size NB] -n N -m MATRIX -c COLUMN
// Prints "pdgesv P RxC NB N SECONDS" on rank 0.
#include "mpi/distributed_inputs.h"
#include "mpi/grid_options.h"
#include "mpi/process_grid.h"

#include <mpi.h>

#include <cstdio>
#include <string>
#include <vector>

extern "C" {
void Cblacs_get(int context, int what, int* value);
void Cblacs_gridinit(int* context, const char* order, int rows, int columns);
void Cblacs_gridexit(int context);
void descinit_(int* desc, const int* m, const int* n, const int* mb, const int* nb, const int* rsrc, const int* csrc,
               const int* context, const int* lld, int* info);
void pdgesv_(const int* n, const int* nrhs, double* a, const int* ia, const int* ja, const int* desca, int* ipiv,
             double* b, const int* ib, const int* jb, const int* descb, int* info);
}

int main(int argc, char** argv)
{
    MPI_Init(&argc, &argv);
    int size = 1;
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const tarvex::GridOptions options = tarvex::GridOptions::Parse(arguments, size);
    tarvex::GridRunRequest request;
    request.blockSize = options.blockSize;
    request.columnFiles = {"s.dat"};
    request.matrixFile = "m.dat";
    for (std::size_t i = 0; i + 1 < options.rest.size(); i += 2) {
        if (options.rest[i] == "-n")
            request.dimension = std::stoi(options.rest[i + 1]);
        else if (options.rest[i] == "-m")
            request.matrixFile = options.rest[i + 1];
        else if (options.rest[i] == "-c")
            request.columnFiles = {options.rest[i + 1]};
    }
    int status = 0;
    {
        const tarvex::ProcessGrid grid(options.shape);
        tarvex::GridInputs inputs;
        if (!options.error.empty() || ReadGridInputs(grid, request, nullptr, inputs)) {
            if (grid.rank() == 0)
                std::fputs("bench_pdgesv: the grid, the block size or the files are not right\n", stderr);
            status = 1;
        } else {
            const tarvex::DistributedSystem& system = *inputs.system;
            const int n = static_cast<int>(system.order());
            const int nb = static_cast<int>(system.blockSize());
            const int localRows = static_cast<int>(system.rows().LocalCount());
            const int localColumns = static_cast<int>(system.localColumnsOfA());
            const int lld = localRows > 0 ? localRows : 1;
            // Column-major, as ScaLAPACK keeps a process's blocks; b is the
            // global column n of [A | b], so its owner holds it.
            std::vector<double> a(static_cast<std::size_t>(lld) * (localColumns > 0 ? localColumns : 1));
            std::vector<double> b(static_cast<std::size_t>(lld));
            for (int r = 0; r < localRows; ++r)
                for (int c = 0; c < localColumns; ++c)
                    a[static_cast<std::size_t>(c) * lld + r] = system.Row(r)[c];
            const bool holdsB = system.columns().LocalCount() > localColumns;
            for (int r = 0; r < localRows && holdsB; ++r)
                b[static_cast<std::size_t>(r)] = system.Row(r)[localColumns];

            int context = 0;
            Cblacs_get(-1, 0, &context);
            Cblacs_gridinit(&context, "Row", grid.rows(), grid.columns());
            const int zero = 0;
            const int one = 1;
            const int bColumn = (n / nb) % grid.columns();
            int descA[9];
            int descB[9];
            int info = 0;
            descinit_(descA, &n, &n, &nb, &nb, &zero, &zero, &context, &lld, &info);
            descinit_(descB, &n, &one, &nb, &nb, &zero, &bColumn, &context, &lld, &info);
            std::vector<int> pivots(static_cast<std::size_t>(localRows + nb));
            MPI_Barrier(MPI_COMM_WORLD);
            const double start = MPI_Wtime();
            pdgesv_(&n, &one, a.data(), &one, &one, descA, pivots.data(), b.data(), &one, &one, descB, &info);
            MPI_Barrier(MPI_COMM_WORLD);
            const double seconds = MPI_Wtime() - start;
            if (grid.rank() == 0)
                std::printf("pdgesv %d %dx%d %d %d %.3f%s\n", size, grid.rows(), grid.columns(), nb, n, seconds,
                            info == 0 ? "" : " (info not 0)");
            Cblacs_gridexit(context);
        }
    }
    MPI_Finalize();
    return status;
}
