// Reading a run's inputs onto the grid. The matrix file, when it is a
// regular file, is read by all processes at once: each scans its share of
// the bytes for where the numbers start, the offsets of the blocks' first
// numbers go to the processes that hold those blocks, and each reads its own
// blocks with pread(2). Rank 0 reads the column files, which are small.
// Anything out of the ordinary (a file that is not regular, a word that is
// not one number, a count that does not fit the order, a read that fails on
// any process) sends every process to the run's own reading on rank 0,
// which gives exactly the run's failure and message, or, where the inputs
// are good after all, A, which rank 0 then hands out block by block.
#pragma once

#include "core/pivoting.h"
#include "core/vector.h"
#include "mpi/distributed_system.h"
#include "mpi/matrix_file_blocks.h"
#include "mpi/process_grid.h"
#include "run/run_basics.h"
#include "run/run_observer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvex {

// What rank 0 asks of the grid: the run's files and options.
struct GridRunRequest {
    std::string matrixFile;
    std::vector<std::string> columnFiles;
    int dimension = 0;                // the order given, or
    bool orderFromColumnFile = false; // the first column file's count
    bool checkUnusedNumbers = false;  // warn of numbers beyond those the order uses
    int maxOrder = kMaxOrder;
    // Whether the processes' blocks fit in their machines' memory is checked
    // before they are read; availableMemory (bytes, 0 for none) stands in
    // for each machine's own figure.
    bool checkMemory = true;
    std::uint64_t availableMemory = 0;
    std::int64_t blockSize = 64;
    Pivoting pivoting = Pivoting::kMethod; // the elimination's choice of pivot rows
    bool refine = false;                   // each x refined on the kept factors

    // Rank 0's request to every process (collective).
    void Broadcast(MPI_Comm comm);
};

struct GridInputs {
    int order = 0;                     // n
    std::vector<Vector> columns;       // each b, on every process
    bool matrixHoldsMore = false;      // rank 0: numbers beyond n^2 (when checked)
    std::vector<bool> columnHoldsMore; // rank 0: numbers beyond n, per column file (when checked)
    std::optional<DistributedSystem> system;
    // Where each process read its blocks, when it read them from the file
    // itself: the residual reads them again instead of keeping a copy.
    std::optional<MatrixFileBlocks> blocks;
};

// Reads the inputs (collective), storing the order in g_dimension as a run
// does. On
// failure every process returns one; rank 0's holds the run's message.
// Throws std::bad_alloc on every process when one of them cannot hold its
// blocks.
RunFailure ReadGridInputs(const ProcessGrid& grid, const GridRunRequest& request, RunObserver* observer,
                          GridInputs& inputs);

} // namespace tarvex
