#include "core/residual.h"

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
    for (int r = 0; r < a.m_rows; ++r) {
        const double* row = a.Row(r);
        double s = 0.0;
        for (int c = 0; c < a.m_columns; ++c)
            s = s + v.m_data[c] * row[c];
        result.m_data[r] = s;
    }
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
