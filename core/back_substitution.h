// The method's back substitution, shared by every solve that ends in it.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"

namespace tarvex {

// x(r) = (b(r) - s) * (1 / u(r, r)) with s the sum of u(r, c) x(c) over
// c > r in ascending order, for r from n - 1 down to 0. Reads only the
// diagonal of u and what lies right of it.
void BackSubstitute(const Matrix& u, const Vector& b, Vector& x);

} // namespace tarvex
