#include "core/norms.h"

#include "core/thread_pool.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace tarvex {

namespace {

struct Part {
    double largest = 0.0;
    long firstNonFinite = -1;
};

// The largest magnitude of [p, p + count) and its first infinity or NaN.
Part Scan(const double* p, long count)
{
    Part part;
    for (long i = 0; i < count; ++i) {
        const double m = std::fabs(p[i]);
        if (m > part.largest)
            part.largest = m;
        if (part.firstNonFinite < 0 && !std::isfinite(m))
            part.firstNonFinite = i;
    }
    return part;
}

// The power of two that brings largest into [0.5, 1), or 1 where there is no
// finite non-zero largest. Multiplying by it is exact.
double ScaleFor(double largest)
{
    if (!(largest > 0.0) || !std::isfinite(largest))
        return 1.0;
    int exponent = 0;
    std::frexp(largest, &exponent);
    return std::ldexp(1.0, -exponent);
}

double ScaledSumOfSquares(const double* p, long count, double scale)
{
    double s = 0.0;
    for (long i = 0; i < count; ++i) {
        const double v = p[i] * scale;
        s = s + v * v;
    }
    return s;
}

// The norm from the parts' sums of squares of the scaled elements, summed in
// order.
double NormFrom(const std::vector<double>& sums, double largest, double scale)
{
    if (!std::isfinite(largest))
        return largest; // an infinity (a NaN is in the sums)
    double s = 0.0;
    for (const double part : sums)
        s = s + part;
    return std::sqrt(s) / scale;
}

// Threads for a pass over a: one for a small matrix.
int ThreadsFor(const Matrix& a) { return static_cast<long>(a.m_rows) * a.m_columns >= (1L << 18) ? MaxThreads() : 1; }

// The largest magnitude and first infinity or NaN of a, row by row.
Magnitudes ScanMatrix(const Matrix& a)
{
    const int rows = a.m_rows;
    const long columns = a.m_columns;
    std::vector<Part> parts(static_cast<std::size_t>(rows));
    ParallelFor(rows, ThreadsFor(a), 16,
                [&](long r) { parts[static_cast<std::size_t>(r)] = Scan(a.Row(static_cast<int>(r)), columns); });
    Magnitudes m;
    for (int r = 0; r < rows; ++r) {
        const Part& part = parts[static_cast<std::size_t>(r)];
        if (part.largest > m.largest)
            m.largest = part.largest;
        if (m.firstNonFinite < 0 && part.firstNonFinite >= 0)
            m.firstNonFinite = r * columns + part.firstNonFinite;
    }
    return m;
}

} // namespace

double LargestMagnitude(const Matrix& a) { return ScanMatrix(a).largest; }

Magnitudes MeasureMatrix(const Matrix& a)
{
    const int rows = a.m_rows;
    const long columns = a.m_columns;
    Magnitudes m = ScanMatrix(a);
    const double scale = ScaleFor(m.largest);
    std::vector<double> sums(static_cast<std::size_t>(rows));
    ParallelFor(rows, ThreadsFor(a), 16, [&](long r) {
        sums[static_cast<std::size_t>(r)] = ScaledSumOfSquares(a.Row(static_cast<int>(r)), columns, scale);
    });
    m.norm = NormFrom(sums, m.largest, scale);
    return m;
}

Magnitudes MeasureVector(const Vector& v)
{
    const Part part = Scan(v.m_data, v.m_count);
    Magnitudes m;
    m.largest = part.largest;
    m.firstNonFinite = part.firstNonFinite;
    const double scale = ScaleFor(m.largest);
    m.norm = NormFrom({ScaledSumOfSquares(v.m_data, v.m_count, scale)}, m.largest, scale);
    return m;
}

} // namespace tarvex
