#include "core/condition_estimate.h"

#include "core/norms.h"
#include "core/row_scale.h"
#include "core/scaled_row_factors.h"
#include "core/thread_pool.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

namespace tarvex {

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// ||v||_1, NaN or infinity passed on. The sum of n values each below the
// largest double overflows only for vectors that overflow anyway.
double OneNorm(const Vector& v)
{
    double s = 0.0;
    for (int i = 0; i < v.m_count; ++i)
        s = s + std::fabs(v.m_data[i]);
    return s;
}

bool Finite(const Vector& v)
{
    for (int i = 0; i < v.m_count; ++i)
        if (!std::isfinite(v.m_data[i]))
            return false;
    return true;
}

int LargestAt(const Vector& v)
{
    int j = 0;
    for (int i = 1; i < v.m_count; ++i)
        if (std::fabs(v.m_data[i]) > std::fabs(v.m_data[j]))
            j = i;
    return j;
}

// B = (D A)^-1 = A^-1 D^-1 and its transpose D^-1 A^-T, by the factors.
class ScaledInverse {
public:
    ScaledInverse(const Factorisation& f, const std::vector<double>& rowLargest) : f_(f), rowLargest_(rowLargest) {}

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

    const Factorisation& f_;
    const std::vector<double>& rowLargest_;
};

// (D A)^-1 and its transpose by classic factors of D A itself.
class ScaledRowsInverse {
public:
    explicit ScaledRowsInverse(const ScaledRowFactors& f) : f_(f) {}

    Vector Apply(Vector v)
    {
        ++solves;
        return f_.Solve(std::move(v));
    }
    std::pair<Vector, Vector> ApplyBoth(Vector u, Vector v)
    {
        solves += 2;
        return {f_.Solve(std::move(u)), f_.Solve(std::move(v))};
    }
    Vector ApplyTransposed(const Vector& v)
    {
        ++solves;
        return f_.SolveTransposed(v);
    }

    int solves = 0;

private:
    const ScaledRowFactors& f_;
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

// Whether every row has a largest element that scales it: not a row of
// zeros, an infinity or a NaN.
bool Scalable(const std::vector<double>& rowLargest)
{
    bool usable = true;
    for (const double m : rowLargest)
        usable = usable && m > 0.0 && std::isfinite(m);
    return usable;
}

} // namespace

double ScaledOneNorm(const Matrix& a, const std::vector<double>& rowLargest)
{
    const int n = a.m_rows;
    if (n == 0 || !Scalable(rowLargest))
        return 0.0;
    // Column sums of |a(i, j)| / max_k |a(i, k)|: strips of columns side by
    // side, each strip's rows in order (the sums are the same whatever the
    // threads).
    std::vector<RowScale> scales(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        scales[static_cast<std::size_t>(i)] = RowScaleFor(rowLargest[static_cast<std::size_t>(i)]);
    constexpr int kStrip = 256;
    std::vector<double> sums(static_cast<std::size_t>(n), 0.0);
    const long strips = (n + kStrip - 1) / kStrip;
    const bool parallel = static_cast<long>(n) * n >= (1L << 18);
    ParallelFor(strips, parallel ? MaxThreads() : 1, 1, [&](long k) {
        const int c0 = static_cast<int>(k) * kStrip;
        const int c1 = std::min(c0 + kStrip, n);
        double* sum = sums.data();
        for (int i = 0; i < n; ++i) {
            const double* row = a.Row(i);
            const RowScale s = scales[static_cast<std::size_t>(i)];
            for (int j = c0; j < c1; ++j)
                sum[j] += s.Of(row[j]);
        }
    });
    double norm = 0.0;
    for (const double s : sums)
        norm = std::fmax(norm, s);
    return norm;
}

MatrixMeasures MeasureForEstimate(const Matrix& a)
{
    const int n = a.m_rows;
    MatrixMeasures m;
    m.rowLargest.assign(static_cast<std::size_t>(n), 0.0);
    std::vector<RowMagnitudes> parts(static_cast<std::size_t>(n));
    // A row's largest element, or a NaN where it holds one (as RowLargest).
    const auto measureRow = [&](int i) {
        const RowMagnitudes part = MeasureRow(a.Row(i), n);
        parts[static_cast<std::size_t>(i)] = part;
        bool nan = false;
        if (part.firstNonFinite >= 0)
            for (int j = part.firstNonFinite; j < n && !nan; ++j)
                nan = std::isnan(a.Row(i)[j]);
        m.rowLargest[static_cast<std::size_t>(i)] = nan ? std::numeric_limits<double>::quiet_NaN() : part.largest;
    };
    const bool parallel = static_cast<long>(n) * n >= (1L << 18) && MaxThreads() > 1;
    if (parallel) {
        ParallelFor(n, MaxThreads(), 16, [&](long i) { measureRow(static_cast<int>(i)); });
        m.scaledNorm = ScaledOneNorm(a, m.rowLargest);
    } else {
        // The column sums in row order, as ScaledOneNorm's strips take them,
        // each row added while it is in the cache; a row that cannot be
        // scaled makes the norm 0 whatever the sums.
        std::vector<double> sums(static_cast<std::size_t>(n), 0.0);
        bool usable = n > 0;
        for (int i = 0; i < n; ++i) {
            measureRow(i);
            const double largest = m.rowLargest[static_cast<std::size_t>(i)];
            usable = usable && largest > 0.0 && std::isfinite(largest);
            if (!usable)
                continue;
            const RowScale scale = RowScaleFor(largest);
            const double* row = a.Row(i);
            double* sum = sums.data();
            for (int j = 0; j < n; ++j)
                sum[j] += scale.Of(row[j]);
        }
        for (const double s : sums)
            m.scaledNorm = usable ? std::fmax(m.scaledNorm, s) : 0.0;
    }
    m.size = CombineRows(parts, n);
    return m;
}

ConditionEstimate EstimateCondition(const Matrix& a, const std::vector<double>& rowLargest, const Factorisation& f)
{
    return EstimateCondition(ScaledOneNorm(a, rowLargest), rowLargest, f);
}

namespace {

// The estimate for A of order n >= 0 with ||D A||_1 given: for a matrix
// whose rows can all be scaled, estimateBy(b) gives the operator B =
// (D A)^-1 of its factors, or null where those have a zero or NaN pivot:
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

} // namespace

ConditionEstimate EstimateCondition(double scaledNorm, const std::vector<double>& rowLargest, const Factorisation& f)
{
    return Estimate(f.Order(), scaledNorm, rowLargest, true, [&](ConditionEstimate& c) {
        if (f.HasUnusablePivot())
            return false;
        ScaledInverse b(f, rowLargest);
        EstimateWith(b, f.Order(), c);
        return true;
    });
}

ConditionEstimate EstimateConditionOfScaledRows(Matrix a, const std::vector<double>& rowLargest)
{
    const int n = a.m_rows;
    return Estimate(n, ScaledOneNorm(a, rowLargest), rowLargest, false, [&](ConditionEstimate& c) {
        const ScaledRowFactors f(std::move(a), rowLargest);
        if (f.HasUnusablePivot())
            return false;
        ScaledRowsInverse b(f);
        EstimateWith(b, n, c);
        // These factors do not break down: a solve that is not finite is a
        // matrix singular as far as they tell.
        c.breakdown = false;
        return true;
    });
}

double ForwardErrorBound(const ConditionEstimate& c, const std::vector<double>& rowLargest, const Vector& residual,
                         const Vector& x)
{
    // Scaled by the largest |x(i)| (a power of two, exact), so that the sums
    // do not overflow.
    const Magnitudes size = MeasureVector(x);
    if (size.firstNonFinite >= 0 || !std::isfinite(c.inverseNorm))
        return kInf;
    int e = 0;
    std::frexp(size.largest, &e);
    double xNorm = 0.0;
    double rNorm = 0.0;
    for (int i = 0; i < x.m_count; ++i) {
        xNorm += std::ldexp(std::fabs(x.m_data[i]), -e);
        rNorm += std::ldexp(std::fabs(residual.m_data[i]) / rowLargest[static_cast<std::size_t>(i)], -e);
    }
    if (xNorm == 0.0)
        return rNorm == 0.0 ? 0.0 : kInf;
    if (std::isnan(rNorm))
        return kInf;
    return c.inverseNorm * (rNorm / xNorm);
}

} // namespace tarvex
