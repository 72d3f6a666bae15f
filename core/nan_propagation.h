// Sums and products whose NaN does not depend on the compiler. Where both
// operands are NaN, IEEE 754 leaves open which one the result carries, and a
// compiler may swap the operands of + and * (an SSE2 instruction returns its
// first operand's NaN), so the same expression gives one NaN in one build and
// the other in another: -1.#IND in one solution file, 1.#QNAN in the next.
// These forms fix the choice to the first operand, in source order, quieted.
// Every other result is the plain, correctly rounded a + b or a * b.
#pragma once

#include <cmath>

namespace tarvex {

inline double FirstNaNSum(double a, double b) { return std::isnan(a) ? a + a : a + b; }

inline double FirstNaNProduct(double a, double b) { return std::isnan(a) ? a + a : a * b; }

} // namespace tarvex
