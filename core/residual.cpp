#include "core/residual.h"

#include "core/thread_pool.h"

#include <cstdio>

namespace tarvex {

Vector Multiply(const Matrix& a, const Vector& v)
{
    if (v.m_count != a.m_columns) {
        // Buffered standard output, written out when it fills or at exit.
        std::fputs(kDimensionMessage, stdout);
        return Vector(v.m_count);
    }
    Vector result(a.m_rows);
    // Each row's sum runs strictly in column order, one rounded term after
    // the other. Rows are independent: they are spread over the threads, and
    // each thread runs four rows' sums side by side so that the additions of
    // one do not wait for those of another.
    const int rows = a.m_rows;
    const int columns = a.m_columns;
    const double* x = v.m_data;
    const int groups = (rows + 3) / 4;
    const bool parallel = static_cast<long>(rows) * columns >= (1L << 20);
    ParallelFor(groups, parallel ? MaxThreads() : 1, 16, [&](long g) {
        const int r = 4 * static_cast<int>(g);
        if (r + 4 <= rows) {
            const double* p0 = a.Row(r);
            const double* p1 = a.Row(r + 1);
            const double* p2 = a.Row(r + 2);
            const double* p3 = a.Row(r + 3);
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            for (int c = 0; c < columns; ++c) {
                const double xc = x[c];
                s0 = s0 + xc * p0[c];
                s1 = s1 + xc * p1[c];
                s2 = s2 + xc * p2[c];
                s3 = s3 + xc * p3[c];
            }
            result.m_data[r] = s0;
            result.m_data[r + 1] = s1;
            result.m_data[r + 2] = s2;
            result.m_data[r + 3] = s3;
        } else {
            for (int j = r; j < rows; ++j) {
                const double* row = a.Row(j);
                double s = 0.0;
                for (int c = 0; c < columns; ++c)
                    s = s + x[c] * row[c];
                result.m_data[j] = s;
            }
        }
    });
    return result;
}

Vector Subtract(const Vector& u, const Vector& v)
{
    assert(v.m_count >= u.m_count);
    Vector result(u.m_count);
    for (int i = 0; i < u.m_count; ++i)
        result.m_data[i] = u.m_data[i] - v.m_data[i];
    return result;
}

double SumOfSquares(const Vector& v)
{
    double s = 0.0;
    for (int i = 0; i < v.m_count; ++i)
        s = s + v.m_data[i] * v.m_data[i];
    return s;
}

} // namespace tarvex
