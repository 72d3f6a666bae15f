// The elimination of core/reference_elimination.h, reorganised for speed
// without changing one bit of the upper triangle or of b:
//   - the pivot row's quotients a(i, k) / d are computed once per pivot, not
//     once per row below it;
//   - columns left of the pivot, which hold zeros that no later step reads,
//     are not computed;
//   - pivots are taken in panels: a panel is factored (its row exchanges
//     found there), the exchanges are applied to the columns right of it,
//     and those columns are then updated tile by tile, each tile taken
//     through all steps of the panel while it sits in registers;
//   - tiles are spread over the core's threads (core/thread_pool.h). Each
//     element goes through the same operations in the same order whatever
//     the block sizes and the number of threads, so the result depends on
//     neither.
#pragma once

#include "core/elimination_blocking.h"
#include "core/elimination_kernels.h"
#include "core/elimination_trace.h"
#include "core/matrix.h"
#include "core/vector.h"

namespace tarvex {

// Reduces a to upper triangular form and changes b along with it, as
// ReferenceForwardEliminate does. The diagonal and everything above it, and
// b, are bit for bit the reference's. Below the diagonal a holds +0.0 when
// clearLower is set; otherwise element (r, t) holds the divisor e that the
// row ending at position r used at step t (its element in column t before
// that step), moved with the row by every exchange as in the plain method. Allocates about 2 * panel * (n + tileRows) doubles of packed
// divisors and panel * n quotients; throws std::bad_alloc before changing
// anything when they cannot be had. trace, when not null, receives the
// exchanges and is told the progress.
void BlockedForwardEliminate(Matrix& a, Vector& b, const EliminationKernels& kernels,
                             const EliminationBlocking& blocking, bool clearLower,
                             EliminationTrace* trace = nullptr);

} // namespace tarvex
