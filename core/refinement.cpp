#include "core/refinement.h"

#include "core/extended_residual.h"
#include "core/norms.h"

#include <cmath>
#include <limits>

namespace tarvex {

namespace {

// A correction whose largest element is at most this times x's largest is
// below x's last bit: between one and two units in its last place.
constexpr double kLastBit = std::numeric_limits<double>::epsilon();

double Eta(const Vector& residual, double matrixNorm, const Vector& x, double rhsNorm)
{
    return BackwardError(MeasureVector(residual).norm, matrixNorm, MeasureVector(x).norm, rhsNorm);
}

double LargestOf(const Vector& v)
{
    bool nan = false;
    const double m = LargestMagnitude(v.m_data, v.m_count, nan);
    return nan ? std::nan("") : m;
}

} // namespace

Refinement Refine(const Matrix& a, const Vector& b, const Factorisation& f, double matrixNorm, Vector& x)
{
    return Refine([&](const Vector& y) { return ExtendedResidual(a, y, b); }, b, f, matrixNorm, x);
}

Refinement Refine(const std::function<Vector(const Vector&)>& residualOf, const Vector& b, const Factorisation& f,
                  double matrixNorm, Vector& x)
{
    Refinement result;
    const double rhsNorm = MeasureVector(b).norm;
    Vector residual = residualOf(x);
    double eta = Eta(residual, matrixNorm, x, rhsNorm);
    result.backwardErrorBefore = eta;
    Vector best(x);
    double bestEta = eta;
    double previous = std::numeric_limits<double>::infinity();
    for (int step = 0; step < kMostRefinementSteps; ++step) {
        if (!(eta > 0.0)) {
            result.converged = eta == 0.0; // exact, or a NaN eta: nothing to refine
            break;
        }
        const Vector d = f.Solve(residual);
        const double size = LargestOf(d);
        const double xSize = LargestOf(x);
        result.lastCorrection = xSize > 0.0 ? size / xSize : size;
        // A correction that grew is divergence, unless it is within the
        // last bit of x: there the corrections are the rounding of x itself
        // and may come out a hair larger than the one before, and adding it
        // ends the iteration below as converged.
        if (!std::isfinite(size) || (size > previous && size > kLastBit * xSize)) {
            result.diverged = true;
            break;
        }
        bool changed = false;
        for (int i = 0; i < x.m_count; ++i) {
            const double next = x.m_data[i] + d.m_data[i];
            changed = changed || next != x.m_data[i];
            x.m_data[i] = next;
        }
        if (!changed) {
            result.converged = true;
            break;
        }
        ++result.steps;
        residual = residualOf(x);
        eta = Eta(residual, matrixNorm, x, rhsNorm);
        if (eta < bestEta || std::isnan(bestEta)) {
            bestEta = eta;
            best = x;
        }
        // A correction that did not shrink by half: the next would gain
        // less than a bit more.
        if (size > previous / 2) {
            result.converged = true;
            break;
        }
        previous = size;
    }
    if (!result.converged && bestEta < eta) {
        x = best;
        eta = bestEta;
    }
    result.backwardErrorAfter = eta;
    return result;
}

} // namespace tarvex
