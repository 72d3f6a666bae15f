#include "core/condition_estimate.h"

#include "core/factor_solve_kernels.h"
#include "core/higham_estimate.h"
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

using higham_estimate::kInf;
using higham_estimate::Scalable;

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

namespace {

// MeasureRow(row, count) to the bit: its loop by the kernels where the row
// holds no infinity or NaN and its plain squares stand; MeasureRow itself
// for the rest.
RowMagnitudes MeasureRowBy(const FactorSolveKernels& kernels, const double* row, long count)
{
    const long whole = count / 4 * 4;
    double lanes[8];
    long nans = kernels.rowMeasures(row, whole, lanes);
    double* l = lanes;
    double* q = lanes + 4;
    for (long i = whole; i < count; ++i) {
        const double v = row[i];
        const double m = std::fabs(v);
        l[0] = m > l[0] ? m : l[0];
        nans += m != m;
        q[0] = q[0] + v * v;
    }
    RowMagnitudes part;
    for (int k = 0; k < 4; ++k)
        part.largest = l[k] > part.largest ? l[k] : part.largest;
    part.sum = (q[0] + q[1]) + (q[2] + q[3]);
    if (nans > 0 || std::isinf(part.largest) || !PlainSquaresStand(part.largest))
        return MeasureRow(row, count);
    return part;
}

} // namespace

MatrixMeasures MeasureForEstimate(const Matrix& a)
{
    const int n = a.m_rows;
    MatrixMeasures m;
    m.rowLargest.assign(static_cast<std::size_t>(n), 0.0);
    std::vector<RowMagnitudes> parts(static_cast<std::size_t>(n));
    const FactorSolveKernels& kernels = ProcessFactorSolveKernels();
    // A row's largest element, or a NaN where it holds one (as RowLargest).
    const auto measureRow = [&](int i) {
        const RowMagnitudes part = MeasureRowBy(kernels, a.Row(i), n);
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
            // (|v| times a power of 1 is |v|: the kernels' product is Of's.)
            const RowScale scale = RowScaleFor(largest);
            if (scale.power == 1.0) {
                kernels.addScaledMagnitudes(sums.data(), a.Row(i), scale.reciprocal, n);
            } else {
                const double* row = a.Row(i);
                double* sum = sums.data();
                for (int j = 0; j < n; ++j)
                    sum[j] += scale.Of(row[j]);
            }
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

ConditionEstimate EstimateCondition(double scaledNorm, const std::vector<double>& rowLargest, const Factorisation& f)
{
    return EstimateConditionFrom(scaledNorm, rowLargest, f);
}

ConditionEstimate EstimateConditionOfScaledRows(Matrix a, const std::vector<double>& rowLargest)
{
    using namespace higham_estimate;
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
