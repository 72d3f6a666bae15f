// How far to trust a solution: the condition of A with its rows scaled to a
// largest element of 1, estimated from the kept factors, and from it and the
// residual a bound on the relative error of x.
//
// The method's x does not change when a row of A (with its element of b) is
// multiplied by a power of two, so its accuracy follows the condition of
// the row-scaled matrix D A, D = diag(1 / max_j |a(i, j)|), not that of A:
// a matrix whose rows differ by 1e20 may have condition 1e21 and be solved
// to 1e-13. ||(D A)^-1||_1 = ||A^-1 D^-1||_1 is estimated by Higham's
// method (Hager's, as LAPACK's dlacn2 and dgecon run it): a few solves with
// A and with its transpose, O(n^2) each, an estimate that is a lower bound
// and rarely more than a factor of 3 below the true norm.
#pragma once

#include "core/factorisation.h"
#include "core/matrix.h"
#include "core/norms.h"
#include "core/vector.h"

#include <vector>

namespace tarvex {

struct ConditionEstimate {
    double norm = 0.0;        // ||D A||_1: the largest column sum of the scaled rows
    double inverseNorm = 0.0; // the estimate of ||(D A)^-1||_1; infinite when singular
    double condition = 0.0;   // norm * inverseNorm; infinite when singular
    double rcond = 0.0;       // 1 / condition; 0 when singular (a zero pivot, a zero row, or no finite solve)
    int solves = 0;           // solves with A and with A^T the estimate took
    // The factors gave no estimate: a zero or NaN pivot, or a solve with
    // them that was not finite. The matrix may be singular, or the method
    // may have broken down on it (a tiny pivot, a large growth); the factors
    // cannot tell which (those of Pivoting::kPartial can).
    bool breakdown = false;
};

// The estimate for A, whose factors f are (rowLargest from RowLargest(A),
// core/norms.h).
ConditionEstimate EstimateCondition(const Matrix& a, const std::vector<double>& rowLargest, const Factorisation& f);

// ||D A||_1, the largest column sum of A's rows scaled by rowLargest; 0
// where a row cannot be scaled (a row of zeros, an infinity or a NaN).
double ScaledOneNorm(const Matrix& a, const std::vector<double>& rowLargest);

// What the estimate and a run's report measure of A before its elimination,
// each to the bit what its own function gives: MeasureMatrix(a),
// RowLargest(a) and ScaledOneNorm(a, rowLargest), for square a. On one
// thread in one pass over A (each row's column sums taken while the row is
// in the cache), on several in two.
struct MatrixMeasures {
    Magnitudes size;
    std::vector<double> rowLargest;
    double scaledNorm = 0.0;
};
MatrixMeasures MeasureForEstimate(const Matrix& a);

// The estimate with ||D A||_1 given (ScaledOneNorm(A, rowLargest)), for a
// caller that measured it before its factors replaced A.
ConditionEstimate EstimateCondition(double scaledNorm, const std::vector<double>& rowLargest, const Factorisation& f);

// The same estimate from classic factors of D A with partial pivoting
// (core/scaled_row_factors.h), an O(n^3) elimination of its own: for a
// matrix whose own factors broke down, it tells a singular matrix (rcond
// below the machine epsilon, or 0) from one the method failed on. Its
// breakdown is always false. The factors are made in a itself: a caller
// that hands it over (std::move) needs no second n x n array.
ConditionEstimate EstimateConditionOfScaledRows(Matrix a, const std::vector<double>& rowLargest);

// A bound on ||x - x*||_1 / ||x||_1 for the exact solution x* of A x* = b:
// x - x* = (D A)^-1 D r, so it is at most inverseNorm * ||D r||_1 / ||x||_1
// with r = b - A x as ExtendedResidual gives it. Infinite where the
// estimate is, or x is not finite; 0 for x = 0 with r = 0.
double ForwardErrorBound(const ConditionEstimate& c, const std::vector<double>& rowLargest, const Vector& residual,
                         const Vector& x);

} // namespace tarvex
