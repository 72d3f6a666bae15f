// The elimination of core/reference_elimination.h, reorganised for speed
// without changing one bit of the upper triangle or of b.
//
// The units of work, from the largest:
//   panel  - consecutive pivots [i0, i1) (EliminationBlocking::panel of
//            them) whose steps the trailing matrix takes in one pass;
//   chunk  - a task of that pass: rowChunk rows by columnChunk columns of
//            the trailing matrix, sized from the level-2 cache;
//   block  - kBlockRows consecutive rows below a panel whose divisors are
//            packed together (core/packed_divisors.h);
//   group  - one tile's height of the panel's own pivot rows, which take
//            the panel's earlier steps in tiles before they give quotients;
//   unit   - kColumnUnit columns whose quotients are packed together for
//            the tiles over them (every tile width divides it);
//   strip  - kStripColumns columns of a unit whose quotients lie step
//            after step (core/elimination_kernels.h);
//   tile   - tileRows x tileColumns elements taken through all steps of a
//            panel while they sit in registers (one micro-kernel call);
//   band, piece - the reader's units (run/number_reader.h): a band of
//            numbers is read at a time, in pieces read side by side.
//
// How it goes, stage by stage (the panel loop in core/eliminator.h hands
// each stage the rows and a plan of the panel, core/panel_plan.h):
//   - the pivot row's quotients a(i, k) / d are computed once per pivot, not
//     once per row below it; columns left of the pivot, which hold zeros
//     that no later step reads, are not computed;
//   - a panel is factored (core/panel_factorisation.h): its pivot rows
//     alone where it has no zero pivot, or the general way that finds its
//     row exchanges; the pivot rows of the next panel are factored during
//     this panel's trailing update, as soon as their tiles are done, so that
//     the threads do not wait for that serial work between panels;
//   - the exchanges are applied to the columns right of it, whose pivot
//     rows' quotients are packed (core/quotient_packing.h) and which are
//     then updated tile by tile (core/tile_update.h, one call at a time
//     through core/tile_runner.h) by the micro-kernels of one kernel set
//     (core/kernels_*.cpp, chosen by core/kernel_selection.h);
//   - the update's work is cut into the items of one parallel loop
//     (core/update_schedule.h) and spread over the core's threads
//     (core/trailing_update.h, core/thread_pool.h). Each element goes
//     through the same operations in the same order whatever the block
//     sizes, the kernel set and the number of threads, so the result
//     depends on none of them.
#pragma once

#include "core/elimination_blocking.h"
#include "core/elimination_kernels.h"
#include "core/elimination_trace.h"
#include "core/kernel_selection.h"
#include "core/matrix.h"
#include "core/pivoting.h"
#include "core/vector.h"

namespace tarvex {

// What the elimination leaves below the diagonal.
enum class BelowDiagonal {
    kZeros,    // +0.0, as the plain method leaves it
    kDivisors, // each row's divisors, for further right-hand sides
};

// Reduces a to upper triangular form and changes b along with it, as
// ReferenceForwardEliminate does, with the given kernel set and sizes. The
// diagonal and everything above it, and b, are bit for bit the reference's.
// Below the diagonal a holds +0.0 with BelowDiagonal::kZeros; otherwise element
// (r, t) holds the divisor e that the row ending at position r used at step
// t (its element in column t before that step), moved with the row by every
// exchange as in the plain method. Allocates about 2 * panel * (n + 24)
// doubles of packed divisors and 2 * panel * (n + 96 + panel) quotients (as
// computed and packed for the tiles); throws std::bad_alloc
// before changing anything when they cannot be had. trace, when not null,
// receives the exchanges and is told the progress. With Pivoting::kPartial
// the result is bit for bit ReferenceForwardEliminate's with that choice of
// pivot rows (every panel then takes the general way, the next one by one
// thread during the trailing update, with buffers of its own: the packed
// divisors and quotients again, and panel * n more quotients).
void BlockedForwardEliminate(Matrix& a, Vector& b, const EliminationKernels& kernels,
                             const EliminationBlocking& blocking, BelowDiagonal below,
                             EliminationTrace* trace = nullptr, Pivoting pivoting = Pivoting::kMethod);

// The same, with the candidates of trial taking slices of the trailing
// updates of the first panels in turn (core/kernel_selection.h); the set the
// trial chooses then does the rest. The result is the same whichever does
// the work.
void BlockedForwardEliminate(Matrix& a, Vector& b, KernelTrial& trial, const EliminationBlocking& blocking,
                             BelowDiagonal below, EliminationTrace* trace = nullptr,
                             Pivoting pivoting = Pivoting::kMethod);

// The same with the process's kernel set and the sizes of this processor's
// caches; an elimination large enough chooses the set on its first panels
// (core/kernel_selection.h).
void BlockedForwardEliminate(Matrix& a, Vector& b, BelowDiagonal below, EliminationTrace* trace = nullptr,
                             Pivoting pivoting = Pivoting::kMethod);

} // namespace tarvex
