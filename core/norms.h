// Sizes of a matrix and of a vector for judging a solution: the largest
// magnitude, the 2-norm (Frobenius norm for a matrix) and where an infinity
// or NaN first appears. The norms are scaled by powers of two, so that they
// neither overflow nor underflow where the elements themselves do not, and
// they come out the same whatever the number of threads.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"

#include <vector>

namespace tarvex {

struct Magnitudes {
    double largest = 0.0; // the largest |element| that is not a NaN; 0 for none
    double norm = 0.0;    // 2-norm (vector) or Frobenius norm (matrix); NaN where an element is
    long firstNonFinite = -1; // index (row-major) of the first infinity or NaN, -1 for none
};

// For the elements of a, row-major indices: one pass over a, its rows spread
// over the core's threads.
Magnitudes MeasureMatrix(const Matrix& a);

// MeasureMatrix in two stages, for a matrix whose rows are held in several
// places: each row measured on its own, then the rows' measures combined in
// row order. The result is MeasureMatrix's to the bit.
struct RowMagnitudes {
    double largest = 0.0;     // the largest |element| that is not a NaN
    long firstNonFinite = -1; // index in the row of its first infinity or NaN
    double scale = 1.0;       // the power of two its sum of squares is taken at
    double sum = 0.0;         // the sum of squares of its elements times scale
};
RowMagnitudes MeasureRow(const double* row, long count);
// Whether a row of that largest magnitude (finite) keeps the plain sum of
// its squares: squares of magnitudes from 1e-140 to 1e140 neither overflow
// nor, where they matter against the largest, underflow, also summed over
// a whole matrix of the largest order. Otherwise MeasureRow sums them
// again, scaled.
inline bool PlainSquaresStand(double largest) { return largest == 0.0 || (largest >= 1e-140 && largest <= 1e140); }
Magnitudes CombineRows(const std::vector<RowMagnitudes>& rows, long rowLength);

// The largest |a(i, j)| of each row i (0 for a row of zeros; NaN where the
// row holds one), the rows spread over the core's threads.
std::vector<double> RowLargest(const Matrix& a);

// For the elements of v.
Magnitudes MeasureVector(const Vector& v);

// eta = ||r|| / (||A|| ||x|| + ||b||) from the four norms, without an
// overflow or underflow of the product or the sum: each is taken apart
// into mantissa and exponent first. 0 only where residualNorm is 0; NaN
// where a norm is; an infinity of residualNorm over finite others is an
// infinite eta, and an infinite denominator over a finite residual gives 0.
double BackwardError(double residualNorm, double matrixNorm, double solutionNorm, double rhsNorm);

// The largest |p[i]| of count elements that is not a NaN (0 for none);
// hasNaN is set when there is a NaN among them.
double LargestMagnitude(const double* p, long count, bool& hasNaN);

} // namespace tarvex
