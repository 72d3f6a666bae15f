// The residual of a solution: A x, A x - b, and its sum of squares. Each sum
// accumulates strictly in index order, one rounded term after the other, so
// the results do not depend on the thread count (Multiply spreads its rows
// over the worker threads). Results are new values: std::bad_alloc when
// their memory cannot be had.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"

namespace tarvex {

// The text Multiply writes to standard output when the dimensions differ.
inline constexpr char kDimensionMessage[] = "\n Error 1: different dimensions of Matrix and Stolb.\n";

// a v. When v's count differs from a's column count, writes
// kDimensionMessage to standard output and returns v.m_count zeros.
Vector Multiply(const Matrix& a, const Vector& v);

// u - v element by element, with u's count; v has at least as many elements.
Vector Subtract(const Vector& u, const Vector& v);

// The sum of v(i) * v(i) in index order; 0.0 for no elements.
double SumOfSquares(const Vector& v);

} // namespace tarvex
