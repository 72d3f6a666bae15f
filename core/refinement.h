// Iterative refinement on the kept factors: the residual b - A x in
// double-double (core/extended_residual.h), the correction solved with the
// factors and added, at most kMostRefinementSteps times. Corrections are
// added in double while they shrink by half. Once one does not (or no
// longer changes x) and every element is within a quarter of itself, x
// carries a tail below its last bit, the residual is that of x and its tail,
// and the corrections go on shrinking below the last bit, as extra-precise
// iterative refinement does: every element, a small one beside large ones
// too, ends on its own nearest double. That ends once no element can round
// elsewhere, or once the corrections stop shrinking by half both normwise
// (relative to x's largest element) and in each element relative to that
// element. Where the corrections grow instead (the factors too far from A
// for the iteration to contract) or the steps run out first, the x of the
// smallest backward error seen is kept, and the result says so. A converged
// x is kept as it is: near the exact solution the backward errors of
// neighbouring x are rounding noise and choose nothing.
//
// Near the bottom of the double range (b and A x below about 2^-800) the
// low parts of the double-double residual, and the residual itself, would
// underflow into the subnormals and lose the digits the correction needs:
// there x and b are scaled up by a power of two for the whole iteration
// (exact, and so are the residual, the correction and its sum with x in the
// scaled range) and x is scaled back at the end. Elsewhere nothing is
// scaled.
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
    bool converged = false; // stopped by the last correction changing nothing, or by the corrections slowing down
    bool diverged = false;  // a correction grew or was not finite: the best x seen was kept
    // max |d(i)| / max |x(i)| of the last correction computed (the one that
    // stopped the iteration): once the corrections contract, the error left
    // in x is about its size.
    double lastCorrection = 0.0;
};

// Refines x (the factors' solution of a x = b) in place. matrixNorm is
// ||a||_F (MeasureMatrix(a).norm).
Refinement Refine(const Matrix& a, const Vector& b, const Factorisation& f, double matrixNorm, Vector& x);

// The same with each residual c - A (y + tail) from residualOf(y, tail, c)
// (ExtendedResidual of A, y, tail and c, however A is had: a caller that no
// longer holds A reads it again for each). y and c are x and b, or both
// scaled by one power of two; tail is null, or the part of x below y's last
// bit that the iteration carries once y has converged.
using ResidualOf = std::function<Vector(const Vector& y, const Vector* tail, const Vector& c)>;
Refinement Refine(const ResidualOf& residualOf, const Vector& b, const Factorisation& f, double matrixNorm, Vector& x);

// The same with each correction from solveOf(r), the factors' solution of
// A d = r, bit for bit Factorisation::Solve, however the factors are held (a
// process grid solves with its distributed ones).
using SolveOf = std::function<Vector(const Vector& r)>;
Refinement Refine(const ResidualOf& residualOf, const Vector& b, const SolveOf& solveOf, double matrixNorm, Vector& x);

} // namespace tarvex
