#include "core/scaled_row_factors.h"

#include "core/thread_pool.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace tarvex {

ScaledRowFactors::ScaledRowFactors(Matrix a, const std::vector<double>& rowLargest)
    : lu_(std::move(a)), pivotOf_(static_cast<std::size_t>(lu_.m_rows > 0 ? lu_.m_rows : 0))
{
    const int n = lu_.m_rows;
    for (int i = 0; i < n; ++i) {
        double* row = lu_.Row(i);
        const double m = rowLargest[static_cast<std::size_t>(i)];
        for (int j = 0; j < n; ++j)
            row[j] = row[j] / m;
    }
    // Rows in chunks over the threads once the step's update is large
    // enough to be worth it; each row's arithmetic is the same either way.
    constexpr long kChunk = 32;
    for (int t = 0; t < n; ++t) {
        int p = t;
        for (int i = t + 1; i < n; ++i)
            if (std::fabs(lu_.Row(i)[t]) > std::fabs(lu_.Row(p)[t]))
                p = i;
        pivotOf_[static_cast<std::size_t>(t)] = p;
        if (p != t)
            for (int j = 0; j < n; ++j)
                std::swap(lu_.Row(t)[j], lu_.Row(p)[j]);
        const double pivot = lu_.Row(t)[t];
        if (pivot == 0.0 || std::isnan(pivot))
            continue;
        const double* pivotRow = lu_.Row(t);
        const long below = n - t - 1;
        const bool parallel = below * static_cast<long>(n - t) >= (1L << 16);
        ParallelFor((below + kChunk - 1) / kChunk, parallel ? MaxThreads() : 1, 1, [&](long c) {
            const int i0 = t + 1 + static_cast<int>(c * kChunk);
            const int i1 = static_cast<int>(std::min<long>(i0 + kChunk, n));
            for (int i = i0; i < i1; ++i) {
                double* row = lu_.Row(i);
                const double l = row[t] / pivot;
                row[t] = l;
                if (l == 0.0)
                    continue;
                for (int j = t + 1; j < n; ++j)
                    row[j] = row[j] - l * pivotRow[j];
            }
        });
    }
}

bool ScaledRowFactors::HasUnusablePivot() const
{
    for (int t = 0; t < lu_.m_rows; ++t) {
        const double u = lu_.Row(t)[t];
        if (u == 0.0 || std::isnan(u))
            return true;
    }
    return false;
}

Vector ScaledRowFactors::Solve(Vector v) const
{
    const int n = lu_.m_rows;
    double* y = v.m_data;
    for (int t = 0; t < n; ++t)
        std::swap(y[t], y[pivotOf_[static_cast<std::size_t>(t)]]);
    for (int i = 1; i < n; ++i) {
        const double* row = lu_.Row(i);
        double s = y[i];
        for (int j = 0; j < i; ++j)
            s = s - row[j] * y[j];
        y[i] = s;
    }
    for (int i = n - 1; i >= 0; --i) {
        const double* row = lu_.Row(i);
        double s = y[i];
        for (int j = i + 1; j < n; ++j)
            s = s - row[j] * y[j];
        y[i] = s / row[i];
    }
    return v;
}

Vector ScaledRowFactors::SolveTransposed(Vector v) const
{
    // (P^T L U)^T = U^T L^T P: U^T z = v, then L^T w = z, then the exchanges
    // undone in reverse.
    const int n = lu_.m_rows;
    double* y = v.m_data;
    for (int i = 0; i < n; ++i) {
        const double* row = lu_.Row(i);
        y[i] = y[i] / row[i];
        const double yi = y[i];
        for (int j = i + 1; j < n; ++j)
            y[j] = y[j] - row[j] * yi;
    }
    for (int i = n - 1; i >= 1; --i) {
        const double* row = lu_.Row(i);
        const double yi = y[i];
        for (int j = 0; j < i; ++j)
            y[j] = y[j] - row[j] * yi;
    }
    for (int t = n - 1; t >= 0; --t)
        std::swap(y[t], y[pivotOf_[static_cast<std::size_t>(t)]]);
    return v;
}

} // namespace tarvex
