// What an elimination met, read off its result: the row exchanges it made,
// the zero pivots it had to keep, the smallest pivot and how far the
// elements grew. It is taken from the trace's exchanges and the reduced
// matrix's upper triangle after the elimination (about n^2 / 2 reads), so
// the elimination itself does nothing more for it.
#pragma once

#include "core/elimination_trace.h"
#include "core/matrix.h"
#include "core/norms.h"

namespace tarvex {

struct EliminationSummary {
    int order = 0;
    int exchanges = 0;  // rows exchanged, each at an exactly zero pivot
    // Pivots u(t, t) that are zero: none of the rows below had a non-zero
    // element to exchange with (or t is the last step, never tested).
    int zeroPivots = 0;
    int firstZeroPivot = -1; // the step (column, from 0) of the first; -1 for none
    // The smallest |u(t, t)| and its step (from 0); NaN pivots are passed
    // over, and the step is -1 when every pivot is a NaN or the order is 0.
    double smallestPivot = 0.0;
    int smallestPivotStep = -1;
    // The first row of u with an infinity or NaN on or right of the
    // diagonal; -1 for none.
    int firstNonFiniteRow = -1;
    // The matrix before the elimination: max |a(i, j)|, its Frobenius norm
    // (for the backward error of a solution) and the row-major index of its
    // first infinity or NaN (-1 for none).
    double largestInput = 0.0;
    double inputNorm = 0.0;
    long firstNonFiniteInput = -1;
    double largestReduced = 0.0; // max |u(i, j)|, j >= i, NaNs passed over

    // max |u| / max |a|; 0 for a matrix of zeros.
    double Growth() const { return largestInput > 0.0 ? largestReduced / largestInput : 0.0; }
};

// The summary of the elimination that turned a matrix of the sizes `input`
// (MeasureMatrix) into reduced (only its diagonal and what lies right of it
// are read), with trace's exchanges.
EliminationSummary SummarizeElimination(const Matrix& reduced, const EliminationTrace& trace, const Magnitudes& input);

} // namespace tarvex
