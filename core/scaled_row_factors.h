// A with its rows scaled to a largest element of 1 (D A), eliminated by
// classic Gaussian elimination with partial pivoting: the pivot row is the
// one of largest |element| in the column (the lowest on a tie) and each row
// below loses a multiple of at most 1 of it. Unlike the method, which divides
// every row by its own pivot-column element, it never divides by a small
// element of a row that is not the pivot's, and its elements grow at most
// by 2^(n-1): where the method's factors (and those of pivot rows chosen by
// size) go beyond the double range after a tiny element, these stay finite,
// so that the condition of a matrix that is not singular can still be
// estimated. For estimates only: O(n^3), the rows of each step updated in
// parallel, the same bits on every thread count.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"

#include <vector>

namespace tarvex {

class ScaledRowFactors {
public:
    // rowLargest: max_j |a(i, j)| of each row, all of them finite and above 0.
    // The factors take a's place (a copy of a, or a itself moved in).
    ScaledRowFactors(Matrix a, const std::vector<double>& rowLargest);

    // A zero or NaN pivot: D A is singular as far as these factors tell.
    bool HasUnusablePivot() const;
    // y with (D A) y = v.
    Vector Solve(Vector v) const;
    // y with (D A)^T y = v.
    Vector SolveTransposed(Vector v) const;

private:
    Matrix lu_;                // U on and above the diagonal, the multipliers below
    std::vector<int> pivotOf_; // the row exchanged with row t at step t
};

} // namespace tarvex
