// Iterative refinement on the kept factors: the residual b - A x in
// double-double (core/extended_residual.h), the correction solved with the
// factors and added in double, until the correction stops shrinking by half
// or no longer changes x, at most kMostRefinementSteps times. Where the
// corrections grow instead (the factors too far from A for the iteration to
// contract) or the steps run out first, the x of the smallest backward
// error seen is kept, and the result says so. A converged x is kept as it
// is: near the exact solution the backward errors of neighbouring x are
// rounding noise and choose nothing.
#pragma once

#include "core/factorisation.h"
#include "core/matrix.h"
#include "core/vector.h"

#include <functional>

namespace tarvex {

inline constexpr int kMostRefinementSteps = 10;

struct Refinement {
    int steps = 0; // corrections added to x
    // eta = ||b - A x||_2 / (||A||_F ||x||_2 + ||b||_2) of the x the method
    // gave and of the x kept, from the double-double residual.
    double backwardErrorBefore = 0.0;
    double backwardErrorAfter = 0.0;
    bool converged = false; // stopped by the last correction changing nothing, or by its slowing down
    bool diverged = false;  // a correction grew or was not finite: the best x seen was kept
    // max |d(i)| / max |x(i)| of the last correction computed (the one that
    // stopped the iteration): once the corrections contract, the error left
    // in x is about its size.
    double lastCorrection = 0.0;
};

// Refines x (the factors' solution of a x = b) in place. matrixNorm is
// ||a||_F (MeasureMatrix(a).norm).
Refinement Refine(const Matrix& a, const Vector& b, const Factorisation& f, double matrixNorm, Vector& x);

// The same with each residual b - A x from residualOf(x) (ExtendedResidual
// of A, x and b, however A is had: a caller that no longer holds A reads it
// again for each).
Refinement Refine(const std::function<Vector(const Vector&)>& residualOf, const Vector& b, const Factorisation& f,
                  double matrixNorm, Vector& x);

} // namespace tarvex
