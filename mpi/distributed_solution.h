// What follows the elimination on the grid: back substitution and the
// residual, each row's sum taken in the method's order, one rounded term
// after the other in ascending columns. A row's terms lie on the processes
// of its process row; a block of rows is gathered, whole, on one of them
// (block rows taken in turn by the processes of the row), which sums each
// row exactly as tarvex-solve does, so no sum depends on the grid.
#pragma once

#include "core/elimination_summary.h"
#include "core/norms.h"
#include "core/vector.h"
#include "mpi/distributed_system.h"
#include "mpi/matrix_file_blocks.h"
#include "mpi/process_grid.h"

#include <vector>

namespace tarvex {

// The largest magnitude of each row of A (NaN for a row that holds one),
// as RowLargest gives it, on every process (collective); system holds A
// as read.
std::vector<double> RowLargestDistributed(const ProcessGrid& grid, const DistributedSystem& system);

// ||D A||_1, the largest column sum of A's rows scaled to a largest element
// of 1, bit for bit ScaledOneNorm (core/condition_estimate.h), on every
// process (collective); system holds A as read. Each column's sum takes
// its rows in order, band after band down the process column.
double ScaledOneNormDistributed(const ProcessGrid& grid, const DistributedSystem& system,
                                const std::vector<double>& rowLargest);

// x of each right-hand side from the reduced [U | B'] (collective): x(r) =
// (b(r) - s) * (1 / u(r, r)), s the sum of u(r, c) x(c) over c > r. Every
// process gets every x; rank 0 also gets each reduced row's scan for the
// elimination's summary, from the elimination's exchanges and rowLargest.
std::vector<Vector> BackSubstituteDistributed(const ProcessGrid& grid, const DistributedSystem& system,
                                              const std::vector<int>& exchanges, const std::vector<double>& rowLargest,
                                              std::vector<ReducedRow>* reducedRows);

struct GridResidual {
    bool fileChanged = false;           // A could not be read again as it was (on every process)
    std::vector<Vector> residuals;      // A x - b of each right-hand side
    std::vector<Vector> extended;       // b - A x of each, in double-double (core/extended_residual.h)
    std::vector<RowMagnitudes> rows;    // each row of A as read, measured
    std::vector<double> firstNonFinite; // each row's first infinity or NaN (0 for none)
};

// The residuals A x - b from A as read (collective; the result on rank 0):
// each row's product in column order, x(c) a(r, c) term after term, then b
// subtracted; and b - A x in double-double, each row as ExtendedResidual
// takes it. A comes from a second pass over the matrix file where blocks
// says where each process's blocks lie (so that no copy of A is kept), or
// else from the copy the system kept. columns may be fewer than the
// system's right-hand sides (one x refined on its own); tail, when not
// null, is the part below x's last bit that a refinement carries, taken into
// the double-double residuals as ExtendedResidual takes it.
GridResidual ResidualDistributed(const ProcessGrid& grid, const DistributedSystem& system,
                                 const MatrixFileBlocks* blocks, const std::vector<Vector>& columns,
                                 const std::vector<Vector>& solutions, const Vector* tail = nullptr);

} // namespace tarvex
