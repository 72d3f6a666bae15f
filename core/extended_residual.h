// The residual b - A x in twice the working precision (double-double): each
// product split exactly into its rounded value and its error by std::fma,
// each sum carried with its rounding error (two-sum), the pair rounded to
// double at the end. Cancellation that leaves nothing of the plain residual
// leaves its leading digits here, which iterative refinement and the error
// bound need. Rows go side by side; the result does not depend on the
// thread count, nor on whether the processor's fused multiply-add or the
// library's fma makes the exact products.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"

namespace tarvex {

// b - A x for a square a with x and b of its order; where an element of the
// sum is not finite, the plain sum of that row.
Vector ExtendedResidual(const Matrix& a, const Vector& x, const Vector& b);

// b - A (x + tail), tail (when not null) of x's order and far below it:
// x in twice the working precision, as refinement carries it once x is
// within its last bits. Each product of the tail is rounded into the low
// part of the sum. Null: ExtendedResidual(a, x, b).
Vector ExtendedResidual(const Matrix& a, const Vector& x, const Vector* tail, const Vector& b);

} // namespace tarvex
