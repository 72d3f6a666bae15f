#include "core/extended_residual.h"

#include "core/thread_pool.h"

#include <cmath>

namespace tarvex {

namespace {

double RowResidual(const double* row, const double* x, double b, int n)
{
    double hi = b;
    double lo = 0.0;
    for (int c = 0; c < n; ++c) {
        const double p = row[c] * x[c];
        const double pe = std::fma(row[c], x[c], -p); // row[c] x[c] = p + pe exactly
        // hi - p = t + e exactly (two-sum).
        const double t = hi - p;
        const double z = t - hi;
        const double e = (hi - (t - z)) - (p + z);
        hi = t;
        lo = lo + (e - pe);
    }
    return std::isfinite(hi) && std::isfinite(lo) ? hi + lo : hi;
}

} // namespace

Vector ExtendedResidual(const Matrix& a, const Vector& x, const Vector& b)
{
    const int n = a.m_rows;
    Vector r(n);
    const bool parallel = static_cast<long>(n) * n >= (1L << 16);
    ParallelFor(n, parallel ? MaxThreads() : 1, 16, [&](long i) {
        const int row = static_cast<int>(i);
        r.m_data[row] = RowResidual(a.Row(row), x.m_data, b.m_data[row], a.m_columns);
    });
    return r;
}

} // namespace tarvex
