// Several right-hand sides for one elimination. The matrix is eliminated
// once (core/blocked_elimination.h, with its divisors kept below the
// diagonal); the row operations it made are then carried to each column of
// an n x k block of right-hand sides. Each column goes through exactly the
// operations, in exactly the order, that the one-column method gives its b,
// so column j is bit for bit what the method's elimination makes of it alone.
#pragma once

#include "core/matrix.h"

#include <vector>

namespace tarvex {

// Takes the k columns of b (n rows, k columns) through the steps of an
// elimination of a matrix of order n: first every exchange in step order
// (exchangedWith[t] is the row exchanged with row t at step t), then, for
// t = 0 .. n - 2 and each row r > t whose divisor e = eliminated(r, t) is
// not zero, b(r, :) = b(r, :) / e - b(t, :) / eliminated(t, t).
// `eliminated` is a as BlockedForwardEliminate leaves it with
// BelowDiagonal::kDivisors: the upper triangle, and below the diagonal the divisor each row
// used at each step. Rows are spread over the core's threads; the thread
// count changes no bit. Allocates (n - 1) x k doubles of quotients.
void EliminateRightHandSides(const Matrix& eliminated, const std::vector<int>& exchangedWith, Matrix& b);

} // namespace tarvex
