// Iterative refinement of each x on the grid (core/refinement.h): each
// residual b - A x in double-double from A as read, by the residual's pass
// over the matrix file (or the copy the system kept of a matrix that cannot
// be read again), each correction solved with the factors the grid's
// elimination left. Every process takes every step with the same numbers,
// so every process keeps the same x, bit for bit the x that tarvex-solve's
// refinement keeps.
//
// Memory: nothing of A's order squared beyond the factors the grid holds
// already (each process its blocks); a pass holds one band of rows of A at
// a time, and the vectors of n are on every process.
#pragma once

#include "core/refinement.h"
#include "core/vector.h"
#include "mpi/distributed_factor_solves.h"
#include "mpi/distributed_system.h"
#include "mpi/matrix_file_blocks.h"
#include "mpi/process_grid.h"

#include <optional>
#include <vector>

namespace tarvex {

// Refines each of solutions (x of columns[j], on every process) in place
// (collective). Returns the refinement of each, or nothing on every process
// where the matrix file was no longer what the run read.
std::optional<std::vector<Refinement>> RefineOnGrid(const ProcessGrid& grid, const DistributedSystem& system,
                                                    const MatrixFileBlocks* blocks, const GridFactors& factors,
                                                    const std::vector<Vector>& columns, std::vector<Vector>& solutions);

} // namespace tarvex
