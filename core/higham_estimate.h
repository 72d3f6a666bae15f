// The steps of the condition estimate (core/condition_estimate.h) over any
// factors of A that solve with A and with its transpose: those the run keeps
// in one process, or factors spread over several. Factors provides
//   int Order() const;
//   bool HasUnusablePivot() const;              // a zero or NaN pivot
//   Vector SolveRoughly(const Vector&) const;   // A^-1 b
//   std::pair<Vector, Vector> SolveRoughly(const Vector&, const Vector&) const;
//   Vector SolveTransposed(const Vector&) const; // A^-T c
// and the estimate's every decision follows from the bits those give, so
// factors that give the same bits give the same estimate.
#pragma once

#include "core/condition_estimate.h"
#include "core/vector.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace tarvex {

namespace higham_estimate {

inline constexpr double kInf = std::numeric_limits<double>::infinity();

// ||v||_1, NaN or infinity passed on. The sum of n values each below the
// largest double overflows only for vectors that overflow anyway.
inline double OneNorm(const Vector& v)
{
    double s = 0.0;
    for (int i = 0; i < v.m_count; ++i)
        s = s + std::fabs(v.m_data[i]);
    return s;
}

inline bool Finite(const Vector& v)
{
    for (int i = 0; i < v.m_count; ++i)
        if (!std::isfinite(v.m_data[i]))
            return false;
    return true;
}

inline int LargestAt(const Vector& v)
{
    int j = 0;
    for (int i = 1; i < v.m_count; ++i)
        if (std::fabs(v.m_data[i]) > std::fabs(v.m_data[j]))
            j = i;
    return j;
}

// Whether every row has a largest element that scales it: not a row of
// zeros, an infinity or a NaN.
inline bool Scalable(const std::vector<double>& rowLargest)
{
    bool usable = true;
    for (const double m : rowLargest)
        usable = usable && m > 0.0 && std::isfinite(m);
    return usable;
}

// B = (D A)^-1 = A^-1 D^-1 and its transpose D^-1 A^-T, by the factors.
template <class Factors>
class ScaledInverse {
public:
    ScaledInverse(const Factors& f, const std::vector<double>& rowLargest) : f_(f), rowLargest_(rowLargest) {}

    Vector Apply(Vector v)
    {
        ++solves;
        Scale(v);
        return f_.SolveRoughly(v);
    }
    // B u and B v in one pass over the factors, each as Apply gives it.
    std::pair<Vector, Vector> ApplyBoth(Vector u, Vector v)
    {
        solves += 2;
        Scale(u);
        Scale(v);
        return f_.SolveRoughly(u, v);
    }
    Vector ApplyTransposed(const Vector& v)
    {
        ++solves;
        Vector y = f_.SolveTransposed(v);
        for (int i = 0; i < y.m_count; ++i)
            y.m_data[i] *= rowLargest_[static_cast<std::size_t>(i)];
        return y;
    }

    int solves = 0;

private:
    void Scale(Vector& v) const
    {
        for (int i = 0; i < v.m_count; ++i)
            v.m_data[i] *= rowLargest_[static_cast<std::size_t>(i)];
    }

    const Factors& f_;
    const std::vector<double>& rowLargest_;
};

// Higham's estimate of ||B||_1 (dlacn2): a lower bound, infinite where a
// solve is not finite.
template <class Inverse>
double EstimateOneNorm(Inverse& b, int n)
{
    constexpr int kMostIterations = 5;
    Vector x(n);
    for (int i = 0; i < n; ++i)
        x.m_data[i] = 1.0 / n;
    if (n == 1) {
        const Vector y = b.Apply(x);
        return Finite(y) ? std::fabs(y.m_data[0]) : kInf;
    }
    // An alternating vector catches what the iteration can miss; it does
    // not depend on the iteration, so its solve shares the first one's pass.
    Vector alternating(n);
    for (int i = 0; i < n; ++i)
        alternating.m_data[i] = (i % 2 == 0 ? 1.0 : -1.0) * (1.0 + static_cast<double>(i) / (n - 1));
    auto [y, last] = b.ApplyBoth(x, alternating);
    if (!Finite(y))
        return kInf;
    double estimate = OneNorm(y);
    Vector signs(n);
    for (int i = 0; i < n; ++i)
        signs.m_data[i] = y.m_data[i] >= 0.0 ? 1.0 : -1.0;
    Vector z = b.ApplyTransposed(signs);
    if (!Finite(z))
        return kInf;
    int j = LargestAt(z);
    for (int iteration = 2; iteration <= kMostIterations; ++iteration) {
        Vector unit(n);
        unit.m_data[j] = 1.0;
        y = b.Apply(unit);
        if (!Finite(y))
            return kInf;
        const double previous = estimate;
        estimate = std::fmax(estimate, OneNorm(y));
        bool sameSigns = true;
        for (int i = 0; i < n; ++i) {
            const double s = y.m_data[i] >= 0.0 ? 1.0 : -1.0;
            sameSigns = sameSigns && s == signs.m_data[i];
            signs.m_data[i] = s;
        }
        if (sameSigns || estimate <= previous)
            break;
        z = b.ApplyTransposed(signs);
        if (!Finite(z))
            return kInf;
        const int last = j;
        j = LargestAt(z);
        if (std::fabs(z.m_data[last]) == std::fabs(z.m_data[j]))
            break;
    }
    if (!Finite(last))
        return kInf;
    return std::fmax(estimate, 2.0 * OneNorm(last) / (3.0 * n));
}

// The estimate for A of order n >= 0 with ||D A||_1 given: for a matrix
// whose rows can all be scaled, estimateBy(c) fills c in from the factors
// and returns true, or returns false where those have a zero or NaN pivot:
// then the condition is infinite, a breakdown where pivotBreaksDown.
template <class EstimateBy>
ConditionEstimate Estimate(int n, double scaledNorm, const std::vector<double>& rowLargest, bool pivotBreaksDown,
                           EstimateBy&& estimateBy)
{
    ConditionEstimate c;
    if (n == 0) {
        c.condition = 0.0;
        c.rcond = kInf;
        return c;
    }
    const bool usable = Scalable(rowLargest);
    c.norm = usable ? scaledNorm : 0.0;
    if (!usable || !estimateBy(c)) {
        c.breakdown = usable && pivotBreaksDown;
        c.inverseNorm = kInf;
        c.condition = kInf;
        c.rcond = 0.0;
    }
    return c;
}

// The rest of the estimate once the factors are known to be usable.
template <class Inverse>
void EstimateWith(Inverse& b, int n, ConditionEstimate& c)
{
    c.inverseNorm = EstimateOneNorm(b, n);
    c.solves = b.solves;
    c.breakdown = !std::isfinite(c.inverseNorm);
    c.condition = c.norm * c.inverseNorm;
    c.rcond = std::isfinite(c.condition) ? 1.0 / c.condition : 0.0;
}

} // namespace higham_estimate

// EstimateCondition(scaledNorm, rowLargest, f) for any factors f as above.
template <class Factors>
ConditionEstimate EstimateConditionFrom(double scaledNorm, const std::vector<double>& rowLargest, const Factors& f)
{
    using namespace higham_estimate;
    return Estimate(f.Order(), scaledNorm, rowLargest, true, [&](ConditionEstimate& c) {
        if (f.HasUnusablePivot())
            return false;
        ScaledInverse<Factors> b(f, rowLargest);
        EstimateWith(b, f.Order(), c);
        return true;
    });
}

} // namespace tarvex
