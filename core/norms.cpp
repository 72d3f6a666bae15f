#include "core/norms.h"

#include "core/thread_pool.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace tarvex {

namespace {

// The power of two that brings largest into [0.5, 1), or 1 where there is no
// finite non-zero largest. Multiplying by it is exact. Below 2^-1023 (a
// subnormal largest) it stops at 2^1023, the largest power of two a double
// holds: the scaled largest is then still far above where squares underflow.
double ScaleFor(double largest)
{
    if (!(largest > 0.0) || !std::isfinite(largest))
        return 1.0;
    int exponent = 0;
    std::frexp(largest, &exponent);
    return std::ldexp(1.0, std::min(-exponent, std::numeric_limits<double>::max_exponent - 1));
}

// One row or vector: its largest magnitude, first infinity or NaN, and the
// sum of squares of its elements times its own scale.
using Part = RowMagnitudes;

Part Measure(const double* p, long count)
{
    // One pass: the largest magnitude, NaNs and the plain sum of squares,
    // four of each side by side so that no step waits for the one before.
    double l[4] = {0.0, 0.0, 0.0, 0.0};
    double q[4] = {0.0, 0.0, 0.0, 0.0};
    long nans = 0;
    long i = 0;
    for (; i + 4 <= count; i += 4)
        for (int k = 0; k < 4; ++k) {
            const double v = p[i + k];
            const double m = std::fabs(v);
            l[k] = m > l[k] ? m : l[k];
            nans += m != m;
            q[k] = q[k] + v * v;
        }
    for (; i < count; ++i) {
        const double m = std::fabs(p[i]);
        l[0] = m > l[0] ? m : l[0];
        nans += m != m;
        q[0] = q[0] + p[i] * p[i];
    }
    Part part;
    for (int k = 0; k < 4; ++k)
        part.largest = l[k] > part.largest ? l[k] : part.largest;
    part.sum = (q[0] + q[1]) + (q[2] + q[3]);
    if (nans > 0 || std::isinf(part.largest))
        for (long j = 0; j < count && part.firstNonFinite < 0; ++j)
            if (!std::isfinite(p[j]))
                part.firstNonFinite = j;
    if (PlainSquaresStand(part.largest) || part.firstNonFinite >= 0)
        return part;
    // Far from 1: the squares again, scaled, from the cache.
    part.scale = ScaleFor(part.largest);
    double s = 0.0;
    for (long j = 0; j < count; ++j) {
        const double v = p[j] * part.scale;
        s = s + v * v;
    }
    part.sum = s;
    return part;
}

// The parts in order: their sums brought to the scale of the largest of all
// (a power of two over another, exact), summed in order.
Magnitudes Combine(const std::vector<Part>& parts, long partLength)
{
    Magnitudes m;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const Part& part = parts[k];
        if (part.largest > m.largest)
            m.largest = part.largest;
        if (m.firstNonFinite < 0 && part.firstNonFinite >= 0)
            m.firstNonFinite = static_cast<long>(k) * partLength + part.firstNonFinite;
    }
    if (std::isinf(m.largest)) {
        m.norm = m.largest;
        for (const Part& part : parts)
            if (std::isnan(part.sum))
                m.norm = part.sum;
        return m;
    }
    const double scale = ScaleFor(m.largest);
    double s = 0.0;
    for (const Part& part : parts) {
        // A row of zeros adds nothing; its scale of 1 against a tiny
        // largest would give 0 times an overflowed ratio, a NaN.
        if (part.sum == 0.0)
            continue;
        const double ratio = scale / part.scale;
        s = s + part.sum * (ratio * ratio);
    }
    m.norm = std::sqrt(s) / scale;
    return m;
}

} // namespace

double LargestMagnitude(const double* p, long count, bool& hasNaN)
{
    // Four maxima side by side: a comparison need not wait for the one
    // before it. (m > l ? m : l passes NaNs over.)
    double l0 = 0.0, l1 = 0.0, l2 = 0.0, l3 = 0.0;
    long nans = 0;
    long i = 0;
    for (; i + 4 <= count; i += 4) {
        const double m0 = std::fabs(p[i]), m1 = std::fabs(p[i + 1]);
        const double m2 = std::fabs(p[i + 2]), m3 = std::fabs(p[i + 3]);
        l0 = m0 > l0 ? m0 : l0;
        l1 = m1 > l1 ? m1 : l1;
        l2 = m2 > l2 ? m2 : l2;
        l3 = m3 > l3 ? m3 : l3;
        nans += (m0 != m0) + (m1 != m1) + (m2 != m2) + (m3 != m3);
    }
    for (; i < count; ++i) {
        const double m = std::fabs(p[i]);
        l0 = m > l0 ? m : l0;
        nans += m != m;
    }
    l0 = l1 > l0 ? l1 : l0;
    l2 = l3 > l2 ? l3 : l2;
    hasNaN = hasNaN || nans > 0;
    return l2 > l0 ? l2 : l0;
}

Magnitudes MeasureMatrix(const Matrix& a)
{
    const int rows = a.m_rows;
    const long columns = a.m_columns;
    const int threads = static_cast<long>(rows) * columns >= (1L << 18) ? MaxThreads() : 1;
    std::vector<Part> parts(static_cast<std::size_t>(rows));
    ParallelFor(rows, threads, 16,
                [&](long r) { parts[static_cast<std::size_t>(r)] = Measure(a.Row(static_cast<int>(r)), columns); });
    return Combine(parts, columns);
}

std::vector<double> RowLargest(const Matrix& a)
{
    std::vector<double> largest(static_cast<std::size_t>(a.m_rows));
    const bool parallel = static_cast<long>(a.m_rows) * a.m_columns >= (1L << 18);
    ParallelFor(a.m_rows, parallel ? MaxThreads() : 1, 16, [&](long r) {
        bool nan = false;
        const double m = LargestMagnitude(a.Row(static_cast<int>(r)), a.m_columns, nan);
        largest[static_cast<std::size_t>(r)] = nan ? std::numeric_limits<double>::quiet_NaN() : m;
    });
    return largest;
}

double BackwardError(double residualNorm, double matrixNorm, double solutionNorm, double rhsNorm)
{
    if (residualNorm == 0.0 && !std::isnan(matrixNorm + solutionNorm + rhsNorm))
        return 0.0;
    if (!std::isfinite(residualNorm) || !std::isfinite(matrixNorm) || !std::isfinite(solutionNorm) ||
        !std::isfinite(rhsNorm))
        return residualNorm / (matrixNorm * solutionNorm + rhsNorm);
    // ||A|| ||x|| = pm 2^pe and ||b|| = bm 2^be, mantissas in [0.5, 1).
    int ae = 0, xe = 0, be = 0, re = 0;
    const double am = std::frexp(matrixNorm, &ae);
    const double xm = std::frexp(solutionNorm, &xe);
    const double bm = std::frexp(rhsNorm, &be);
    const double rm = std::frexp(residualNorm, &re);
    double pm = am * xm; // 0 where either is 0
    long pe = static_cast<long>(ae) + xe;
    // The sum at the larger exponent; a term more than 1100 binary places
    // below it adds nothing.
    double dm = 0.0;
    long de = 0;
    if (pm == 0.0) {
        dm = bm;
        de = be;
    } else if (bm == 0.0 || pe >= be) {
        dm = pm + (pe - be > 1100 ? 0.0 : std::ldexp(bm, static_cast<int>(be - pe)));
        de = pe;
    } else {
        dm = bm + (be - pe > 1100 ? 0.0 : std::ldexp(pm, static_cast<int>(pe - be)));
        de = be;
    }
    if (dm == 0.0)
        return residualNorm > 0.0 ? std::numeric_limits<double>::infinity() : 0.0;
    const long e = static_cast<long>(re) - de;
    const double q = rm / dm; // in (0.25, 2]
    if (e > 2000)
        return std::numeric_limits<double>::infinity();
    if (e < -2000)
        return 0.0;
    return std::ldexp(q, static_cast<int>(e));
}

RowMagnitudes MeasureRow(const double* row, long count) { return Measure(row, count); }

Magnitudes CombineRows(const std::vector<RowMagnitudes>& rows, long rowLength) { return Combine(rows, rowLength); }

Magnitudes MeasureVector(const Vector& v) { return Combine({Measure(v.m_data, v.m_count)}, v.m_count); }

} // namespace tarvex
