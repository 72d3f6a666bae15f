// The plain elimination, written operation for operation as the method is
// defined. It is slow (about n^3 divisions, on the calling thread alone) and
// stays in the code as the yardstick that every faster path must match bit
// for bit; programs that check their own use of the library may use it too.
#pragma once

#include "core/matrix.h"
#include "core/pivoting.h"
#include "core/vector.h"

namespace tarvex {

// Reduces a to upper triangular form in place and changes b along with it.
// Rows are exchanged only where a diagonal element is exactly zero (of either
// sign; a NaN is not zero), with the first row below that has a non-zero
// element in that column; a column with no such row is passed over. Each row
// j below the pivot row i is replaced by row j / e - row i / d, where e is
// a(j, i) and d the pivot, over all n columns.
void ReferenceForwardEliminate(Matrix& a, Vector& b);

// The same elimination with the pivot row of each step chosen by size
// (core/pivoting.h): at step i, of the rows i .. n - 1 the one whose
// a(j, i) times the product of the divisors row j has been divided by so
// far is largest, the lowest of equal ones; rows i and that one are
// exchanged whole (with b and their products) before the step. The steps
// themselves are the method's. Pivoting::kMethod is the function above.
void ReferenceForwardEliminate(Matrix& a, Vector& b, Pivoting pivoting);

// x with a x = b: eliminates on copies of a and b, then back-substitutes
// multiplying by the rounded reciprocal of each diagonal element.
Vector ReferenceComputeSolution(const Matrix& a, const Vector& b, Pivoting pivoting = Pivoting::kMethod);

} // namespace tarvex
