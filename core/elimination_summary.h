// What an elimination met, read off its result: the row exchanges it made,
// the zero pivots it had to keep, the smallest pivot and how far the
// elements grew. It is taken from the trace's exchanges and the reduced
// matrix after the elimination, with the divisors it keeps below the
// diagonal (about n^2 reads), so the elimination itself does nothing more
// for it.
//
// The smallest pivot and the growth are measured so that scaling A, or any
// row of it, changes neither: the method divides each row by its divisors,
// so row i of U times the product of the divisors row i used is what
// elimination without those divisions leaves, and that row relative to the
// largest element of the row of A it came from is what partial pivoting's
// growth measures on A with its rows scaled to a largest element of 1.
#pragma once

#include "core/elimination_trace.h"
#include "core/matrix.h"
#include "core/norms.h"

#include <vector>

namespace tarvex {

struct EliminationSummary {
    int order = 0;
    int exchanges = 0;  // rows exchanged, each at an exactly zero pivot
    // Pivots u(t, t) that are zero: none of the rows below had a non-zero
    // element to exchange with (or t is the last step, never tested).
    int zeroPivots = 0;
    int firstZeroPivot = -1; // the step (column, from 0) of the first; -1 for none
    // The smallest pivot and its step (from 0): |u(t, t)| times the product
    // of row t's divisors over the largest |element| of the row of A it came
    // from (0 for a row of zeros); NaN pivots are passed over, and the step
    // is -1 when every pivot is a NaN or the order is 0.
    double smallestPivot = 0.0;
    int smallestPivotStep = -1;
    // The same over the pivots that are not zero (-1: none).
    double smallestNonZeroPivot = 0.0;
    int smallestNonZeroPivotStep = -1;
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
    // The largest max_j |u(i, j)| times the product of row i's divisors over
    // the largest |element| of row i's row of A: the growth of the
    // elimination without divisions on A with its rows scaled to a largest
    // element of 1. NaNs passed over; 0 for a matrix of zeros.
    double growth = 0.0;

    double Growth() const { return growth; }
};

// The summary of the elimination that turned a matrix of the sizes `input`
// (MeasureMatrix), whose rows have the largest magnitudes rowLargest
// (RowLargest), into reduced (its divisors kept below the diagonal), with
// trace's exchanges.
EliminationSummary SummarizeElimination(const Matrix& reduced, const EliminationTrace& trace, const Magnitudes& input,
                                        const std::vector<double>& rowLargest);

// The summary in pieces, for a reduced matrix whose rows are held in
// several places; the result is SummarizeElimination's to the bit.

// What the summary reads of one row of the reduced matrix.
struct ReducedRow {
    double largest = 0.0;   // max |u(r, j)|, j >= r, NaNs passed over
    bool nonFinite = false; // an infinity or NaN among those
    double growth = 0.0;    // largest, unscaled as described above
    double pivot = 0.0;     // the same for u(r, r)
    bool zeroPivot = false; // u(r, r) is zero
};

// Row r of order n: its divisors left of the diagonal and U from it on,
// and inputLargest, the largest magnitude of the row of A it came from
// (rowLargest at RowOrigins' entry r).
ReducedRow ScanReducedRow(const double* row, int r, int n, double inputLargest);

// ScanReducedRow of rows r0 .. r0 + count - 1 (at rows[i], with inputLargest[i]),
// into scans[i], to the bit: several rows' products of divisors side by side.
void ScanReducedRows(const double* const* rows, int r0, int count, int n, const double* inputLargest,
                     ReducedRow* scans);

// The row of A at each position of the reduced matrix: trace's exchanges
// in order.
std::vector<int> RowOrigins(const EliminationTrace& trace, int n);

// The summary from each row's scan, in row order.
EliminationSummary SummarizeReducedRows(const std::vector<ReducedRow>& rows, const EliminationTrace& trace,
                                        const Magnitudes& input);

} // namespace tarvex
