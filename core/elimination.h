// Gaussian elimination with a row exchange only at an exactly zero diagonal
// element, rows cleared by dividing each row by its own pivot-column element,
// and back substitution by reciprocals. The results are bit for bit those of
// the plain method in core/reference_elimination.h, computed by the blocked,
// vectorised and threaded elimination of core/blocked_elimination.h on as
// many threads as core/thread_pool.h allows (OMP_NUM_THREADS, or all
// processors); the thread count does not change them.
#pragma once

#include "core/elimination_summary.h"
#include "core/elimination_trace.h"
#include "core/matrix.h"
#include "core/vector.h"

namespace tarvex {

// Reduces a (square, order n) to upper triangular form in place and changes
// b (n elements) along with it. The diagonal and everything above it, and b,
// are exactly the reference's; below the diagonal a holds +0.0 (the method
// leaves zeros there, or NaNs where non-finite pivots met them; nothing reads
// them). Allocates working buffers of a few times 128 n doubles.
void ForwardEliminate(Matrix& a, Vector& b, EliminationTrace* trace = nullptr);

// x with a x = b, computed on copies: a and b are left unchanged. Never
// reports anything; a singular system gives infinite or NaN elements.
// trace, when not null, receives the elimination's exchanges and is told its
// progress; summary, when not null, receives what the elimination met.
Vector ComputeSolution(const Matrix& a, const Vector& b, EliminationTrace* trace = nullptr,
                       EliminationSummary* summary = nullptr);

} // namespace tarvex
