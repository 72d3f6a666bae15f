// Gaussian elimination with a row exchange only at an exactly zero diagonal
// element, rows cleared by dividing each row by its own pivot-column element,
// and back substitution by reciprocals. The results are bit for bit those of
// the plain method in core/reference_elimination.h, computed by a blocked,
// vectorised elimination on as many threads as OMP_NUM_THREADS says (or all
// processors); neither the thread count nor the processor changes a bit.
// The routines may be called from several threads at once on different
// values (one call then has the worker threads, the others run on their own
// thread). They throw std::bad_alloc, with their inputs unchanged, when
// memory for copies and buffers cannot be had, and nothing else; a singular
// or non-finite system is no error to them.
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

// The same for several right-hand sides at once: b is n x k, one right-hand
// side per column, and a is eliminated once for all of them. Column j of b
// afterwards, and of the result, is bit for bit what the one-column routine
// gives for column j alone. Allocates k (n - 1) doubles beyond the vector
// version's buffers.
void ForwardEliminate(Matrix& a, Matrix& b, EliminationTrace* trace = nullptr);
Matrix ComputeSolution(const Matrix& a, const Matrix& b, EliminationTrace* trace = nullptr,
                       EliminationSummary* summary = nullptr);

} // namespace tarvex
