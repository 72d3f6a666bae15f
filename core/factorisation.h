// A matrix eliminated once and kept, for the solves that follow: further
// right-hand sides, corrections of iterative refinement, and the solves
// with A and with A's transpose that estimate its condition.
//
// The elimination is the method's (or the method with pivot rows chosen by
// size, core/pivoting.h). It leaves the upper triangle U and, below the
// diagonal, the divisor each row used at each step (moved with the row by
// every exchange), with the exchanges beside. Step t turns the rows below
// it into row / e - (pivot row) / d, so with L_t that operation on rows
// and P the exchanges in order, L_{n-2} ... L_0 P A = U: a solve with A is
// the method's own elimination of b followed by its back substitution, and
// a solve with A's transpose runs the same factors backwards.
#pragma once

#include "core/elimination_trace.h"
#include "core/matrix.h"
#include "core/pivoting.h"
#include "core/vector.h"

#include <utility>
#include <vector>

namespace tarvex {

class Factorisation {
public:
    // Eliminates a copy of a (square): a itself is left as it is. trace, when
    // not null, receives the exchanges and is told the progress. Throws
    // std::bad_alloc when the copy or the buffers cannot be had.
    explicit Factorisation(const Matrix& a, Pivoting pivoting = Pivoting::kMethod, EliminationTrace* trace = nullptr);
    // The same, with b eliminated along with a as ComputeSolution does
    // (b becomes the reduced b), so that Solution(b) afterwards is x at the
    // cost of ComputeSolution alone.
    Factorisation(const Matrix& a, Vector& b, Pivoting pivoting, EliminationTrace* trace);
    // The same two, eliminating a itself in place of a copy: a is left
    // empty, and the run holds one n x n array where it would hold two.
    explicit Factorisation(Matrix&& a, Pivoting pivoting = Pivoting::kMethod, EliminationTrace* trace = nullptr);
    Factorisation(Matrix&& a, Vector& b, Pivoting pivoting, EliminationTrace* trace);

    int Order() const { return reduced_.m_rows; }
    Pivoting Method() const { return pivoting_; }
    // U on and above the diagonal, each row's divisors below it.
    const Matrix& Reduced() const { return reduced_; }
    // For each step t from 0 to n - 2, the row exchanged with row t.
    const std::vector<int>& Exchanges() const { return exchangedWith_; }
    // An exactly zero or NaN element on U's diagonal: solves give infinities
    // or NaNs.
    bool HasUnusablePivot() const;

    // x with A x = b, bit for bit what ComputeSolution(A, b) gives (with the
    // same pivoting): the method's steps carried to b, then its back
    // substitution by reciprocals. O(n^2).
    Vector Solve(const Vector& b) const;
    // The same for each column of b (n x k), each bit for bit as alone.
    Matrix Solve(const Matrix& b) const;
    // x from a b reduced along with the elimination: its back substitution.
    Vector Solution(const Vector& reducedB) const;
    // The same x up to rounding, faster: several rows' steps side by side
    // in the vector kernels of core/factor_solve_kernels.h, and bands of
    // rows after which the rows below go on over the threads. The same
    // bits on every thread count and kernel set. For estimates, not
    // results.
    Vector SolveRoughly(const Vector& b) const;
    // The same for two vectors in one pass over the factors, each with the
    // bits it has alone.
    std::pair<Vector, Vector> SolveRoughly(const Vector& b, const Vector& c) const;
    // y with A^T y = c from the same factors, O(n^2). Its rounding is not
    // the method's (the method has no transposed solve); it serves
    // estimates, not results. The same bits on every thread count and
    // kernel set.
    Vector SolveTransposed(const Vector& c) const;

private:
    Matrix reduced_;
    std::vector<int> exchangedWith_;
    Pivoting pivoting_;
};

} // namespace tarvex
