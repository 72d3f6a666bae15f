// The method's back substitution, shared by every solve that ends in it.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"

namespace tarvex {

// One element of x: (b(r) - s) times the reciprocal of the pivot. Where both
// are NaNs, the reciprocal's is passed on. IEEE 754 leaves that choice open
// and the processor takes the product's first operand, which a compiler may
// swap (g++ and clang do not agree), so the choice is made here and every
// solve (the plain method, the fast one, the distributed one) makes it alike.
inline double SolvedElement(double difference, double reciprocal)
{
    return reciprocal != reciprocal ? reciprocal : difference * reciprocal;
}

// x(r) = (b(r) - s) * (1 / u(r, r)) with s the sum of u(r, c) x(c) over
// c > r in ascending order, for r from n - 1 down to 0. Reads only the
// diagonal of u and what lies right of it.
void BackSubstitute(const Matrix& u, const Vector& b, Vector& x);

} // namespace tarvex
