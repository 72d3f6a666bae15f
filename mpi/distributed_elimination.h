// The method's forward elimination over a block-cyclic [A | B]: a row
// exchange only where a pivot is exactly zero (with the first row below that
// has a non-zero element in its column), each row below cleared by dividing
// it by its own pivot-column element and subtracting the pivot row divided
// by the pivot. No element is a sum, so doing exactly the method's
// operations on each element, in its order of steps, gives its bits
// whatever the grid.
//
// Panel after panel (a column block): the process column that holds it
// factors it, step by step, searching for a non-zero pivot down the column,
// exchanging rows and broadcasting each pivot row down the process column;
// each row keeps its own pivot-column elements (its divisors) in place of
// the zeros the method leaves, and they travel with it when rows are
// exchanged. The divisors and the exchanges then go along the process rows;
// every process applies the panel's exchanges to the columns right of the
// panel (and to the divisors left of it), the process row of the panel's
// rows works their steps out, and the pivot rows' quotients go down the
// process columns to update the rest. Below the diagonal each row holds
// its divisors, as the core's elimination leaves them.
#pragma once

#include "core/elimination_kernels.h"
#include "core/pivoting.h"
#include "mpi/distributed_system.h"
#include "mpi/process_grid.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tarvex {

// The kernel set whose dividing kernels every process uses: true division
// gives the method's bits for any divisor, so any set will do, and the
// widest the processor runs is the quickest.
const EliminationKernels& DistributedKernels();

// Reduces system in place (collective over the grid). Returns, for each
// step t from 0 to n - 2, the row exchanged with row t (t itself where
// none was), on every process. progress, when set, is called on rank 0
// with the share of the arithmetic done after each panel.
std::vector<int> EliminateDistributed(const ProcessGrid& grid, DistributedSystem& system, Pivoting pivoting,
                                      const std::function<void(double)>& progress);

} // namespace tarvex
