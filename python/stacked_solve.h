// Stacks of systems for tarvex.solve, as numpy.linalg.solve takes them: a of
// shape (..., n, n), b of shape (..., n) or (..., n, k), the leading
// dimensions broadcast against each other.
#pragma once

#include "core/matrix.h"
#include "run/run_result.h"

#include <pybind11/numpy.h>

#include <functional>

namespace tarvex::python {

// Whether a (an array, or anything numpy.asarray takes) is a stack: more
// than 2 dimensions.
bool IsStack(pybind11::handle a);

// Solves each system of the stack by solveOne (a n x n, b n x k, with the
// interpreter lock released; a is the one copy of the system's matrix, for
// the elimination to work in, and elements the same matrix in the caller's
// array, row by row, for the residuals), each bit for bit as it alone would
// be solved;
// a stack of at least as many systems as there are threads is spread over
// them, one system to a thread at a time, and a shorter one is solved a
// system at a time, each on all threads. Returns x of shape (..., n) or
// (..., n, k) and, with report, (x, reports): a list of what describe
// (called for every system, in C order, with the lock held) makes of each
// system's result.
pybind11::object
SolveStack(pybind11::handle aValue, pybind11::handle bValue, bool report,
           const std::function<RunResult(Matrix& a, const Matrix& b, const double* elements)>& solveOne,
           const std::function<pybind11::object(RunResult& result, bool columns)>& describe);

} // namespace tarvex::python
