#include "core/refinement.h"

#include "core/extended_residual.h"
#include "core/norms.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvex {

namespace {

// A correction whose largest element is at most this times x's largest is
// below x's last bit: between one and two units in its last place. The same
// of one element relative to that element.
constexpr double kLastBit = std::numeric_limits<double>::epsilon();

// Element by element the corrections are judged once each is below this
// part of its element: before that some element is still wrong in its
// leading digits (or the exact one is 0), and only the normwise size tells.
constexpr double kElementwiseFrom = 0.25;

// b and A x of a largest magnitude below 2^kScaledBelow are scaled up for
// the iteration, to about 1, so that the residual's low parts (2^-106 of
// them and less) stay clear of the subnormals; x and b are kept below
// 2^kMostScaled, so that nothing scaled comes near overflow.
constexpr int kScaledBelow = -800;
constexpr int kMostScaled = 1000;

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

// max |d(i)| / |x(i)|: infinite where an element of x is 0 and its
// correction is not.
double LargestRelativeTo(const Vector& d, const Vector& x)
{
    double largest = 0.0;
    for (int i = 0; i < d.m_count; ++i) {
        const double c = std::fabs(d.m_data[i]);
        if (c == 0.0)
            continue;
        const double e = std::fabs(x.m_data[i]);
        largest = e > 0.0 ? std::fmax(largest, c / e) : std::numeric_limits<double>::infinity();
    }
    return largest;
}

// The power of two (its exponent) that x and b are scaled by for the
// iteration: 0 unless b and A x, at most ||A||_F max |x(i)|, lie near the
// bottom of the double range.
int ScaleExponent(const Vector& b, const Vector& x, double matrixNorm)
{
    const double bSize = LargestOf(b);
    const double xSize = LargestOf(x);
    if (!std::isfinite(bSize) || !std::isfinite(xSize) || !std::isfinite(matrixNorm))
        return 0;
    const double size = std::fmax(bSize, matrixNorm * xSize);
    if (!(size > 0.0) || std::ilogb(size) >= kScaledBelow)
        return 0;
    return std::max(0, std::min(-std::ilogb(size), kMostScaled - std::ilogb(std::fmax(bSize, xSize))));
}

Vector Scaled(const Vector& v, int exponent)
{
    Vector s(v.m_count);
    for (int i = 0; i < v.m_count; ++i)
        s.m_data[i] = std::ldexp(v.m_data[i], exponent);
    return s;
}

// a + b = s + e exactly, s the rounded sum (two-sum).
void TwoSum(double a, double b, double& s, double& e)
{
    s = a + b;
    const double z = s - a;
    e = (a - (s - z)) + (b - z);
}

// Whether element y + t of x is settled: the next corrections, of about
// next each, cannot carry it across half the gap from y to a neighbouring
// double, where it would round elsewhere.
bool Settled(double y, double t, double next)
{
    if (y == 0.0)
        return t == 0.0 && next == 0.0;
    const double up = std::nextafter(y, std::numeric_limits<double>::infinity()) - y;
    const double down = y - std::nextafter(y, -std::numeric_limits<double>::infinity());
    return std::fabs(t) + 2 * next < std::fmin(up, down) / 2;
}

// The iteration on x and b as they are given (scaled or not).
//
// Corrections are added to x in double while they shrink by half. Once they
// stop (or no longer change x), x's elements are within about a unit in
// their last places, and what is left of their error is below what a
// double holds beside them: from there x carries a tail, the rounding error
// of each addition, and the residual is that of x and its tail, so that the
// corrections go on shrinking below the last bit and every element, small
// ones too, rounds to its own nearest double. The tail ends once no element
// can round elsewhere, or the corrections no longer shrink.
Refinement RefineAsGiven(const ResidualOf& residualOf, const Vector& b, const SolveOf& solveOf, double matrixNorm,
                         Vector& x)
{
    Refinement result;
    const int n = x.m_count;
    const double rhsNorm = MeasureVector(b).norm;
    Vector tail(n);
    bool withTail = false;
    const auto residualOfX = [&]() { return residualOf(x, withTail ? &tail : nullptr, b); };
    Vector residual = residualOfX();
    double eta = Eta(residual, matrixNorm, x, rhsNorm);
    result.backwardErrorBefore = eta;
    Vector best(x);
    double bestEta = eta;
    // The last correction added: its largest element, and its largest
    // relative to x's elements.
    double previous = std::numeric_limits<double>::infinity();
    double previousInElements = std::numeric_limits<double>::infinity();
    for (int step = 0; step < kMostRefinementSteps; ++step) {
        if (!(eta > 0.0)) {
            result.converged = eta == 0.0; // exact, or a NaN eta: nothing to refine
            break;
        }
        const Vector d = solveOf(residual);
        const double size = LargestOf(d);
        const double xSize = LargestOf(x);
        result.lastCorrection = xSize > 0.0 ? size / xSize : size;
        if (!std::isfinite(size)) {
            result.diverged = true;
            break;
        }
        const double inElements = LargestRelativeTo(d, x);
        if (!withTail) {
            // A correction that grew is divergence, unless it is within
            // the last bit of x: there the corrections are the rounding of
            // x itself and may come out a hair larger than the one before,
            // and adding it ends the iteration below as converged.
            if (size > previous && size > kLastBit * xSize) {
                result.diverged = true;
                break;
            }
        } else if (size > previous && inElements > previousInElements) {
            // Below x's last bit, growing both ways: rounding noise, left
            // out.
            result.converged = true;
            break;
        }
        // A correction that did not shrink by half: the next would gain
        // less than a bit more in double.
        const bool slowing = size > previous / 2;
        bool changed = false;
        bool settled = true;
        const double next = withTail && size > 0.0 ? size * std::fmin(1.0, size / previous) : 0.0;
        const bool tailFromHere = !withTail && inElements <= kElementwiseFrom;
        for (int i = 0; i < n; ++i) {
            double sum = 0.0, error = 0.0;
            TwoSum(x.m_data[i], d.m_data[i], sum, error);
            changed = changed || sum != x.m_data[i];
            if (withTail) {
                TwoSum(sum, tail.m_data[i] + error, x.m_data[i], tail.m_data[i]);
                settled = settled && Settled(x.m_data[i], tail.m_data[i], next);
            } else {
                x.m_data[i] = sum;
                if (tailFromHere)
                    tail.m_data[i] = error;
            }
        }
        const bool done = withTail ? settled || (slowing && inElements > previousInElements / 2) : slowing || !changed;
        if (!withTail && !changed && !tailFromHere) {
            result.converged = true;
            break;
        }
        ++result.steps;
        if (done && (withTail || !tailFromHere)) {
            // Settled, or no longer shrinking: x is what it will be.
            if (!withTail) {
                residual = residualOfX();
                eta = Eta(residual, matrixNorm, x, rhsNorm);
            }
            result.converged = true;
            break;
        }
        withTail = withTail || done;
        residual = residualOfX();
        eta = Eta(residual, matrixNorm, x, rhsNorm);
        if (!withTail && (eta < bestEta || std::isnan(bestEta))) {
            bestEta = eta;
            best = x;
        }
        previous = size;
        previousInElements = inElements;
    }
    if (withTail) {
        // x converged before its tail began: its own backward error, the
        // tail let go.
        withTail = false;
        residual = residualOfX();
        eta = Eta(residual, matrixNorm, x, rhsNorm);
        result.converged = true;
    }
    if (!result.converged && bestEta < eta) {
        x = best;
        eta = bestEta;
    }
    result.backwardErrorAfter = eta;
    return result;
}

} // namespace

Refinement Refine(const Matrix& a, const Vector& b, const Factorisation& f, double matrixNorm, Vector& x)
{
    return Refine([&](const Vector& y, const Vector* tail, const Vector& c) { return ExtendedResidual(a, y, tail, c); },
                  b, f, matrixNorm, x);
}

Refinement Refine(const ResidualOf& residualOf, const Vector& b, const Factorisation& f, double matrixNorm, Vector& x)
{
    return Refine(
        residualOf, b, [&](const Vector& r) { return f.Solve(r); }, matrixNorm, x);
}

Refinement Refine(const ResidualOf& residualOf, const Vector& b, const SolveOf& solveOf, double matrixNorm, Vector& x)
{
    const int exponent = ScaleExponent(b, x, matrixNorm);
    if (exponent == 0)
        return RefineAsGiven(residualOf, b, solveOf, matrixNorm, x);
    const Vector c = Scaled(b, exponent);
    Vector y = Scaled(x, exponent);
    const Refinement result = RefineAsGiven(residualOf, c, solveOf, matrixNorm, y);
    x = Scaled(y, -exponent);
    return result;
}

} // namespace tarvex
