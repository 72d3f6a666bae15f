// Gaussian elimination with a row exchange only at an exactly zero diagonal
// element, rows cleared by dividing each row by its own pivot-column element,
// and back substitution by reciprocals. Results are bit for bit those of the
// plain method in core/reference_elimination.h.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"

namespace tarvex {

// Reduces a (square, order n) to upper triangular form in place and changes
// b (n elements) along with it.
void ForwardEliminate(Matrix& a, Vector& b);

// x with a x = b, computed on copies: a and b are left unchanged. Never
// reports anything; a singular system gives infinite or NaN elements.
Vector ComputeSolution(const Matrix& a, const Vector& b);

} // namespace tarvex
