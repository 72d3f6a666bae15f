#include "core/factorisation.h"

#include "core/back_substitution.h"
#include "core/blocked_elimination.h"
#include "core/right_hand_sides.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace tarvex {

Factorisation::Factorisation(const Matrix& a, Pivoting pivoting, EliminationTrace* trace)
    : reduced_(a), pivoting_(pivoting)
{
    EliminationTrace own;
    EliminationTrace& t = trace != nullptr ? *trace : own;
    // The elimination's own right-hand side is a column of zeros nobody
    // reads: every b goes through the kept steps afterwards.
    Vector unused(a.m_rows);
    BlockedForwardEliminate(reduced_, unused, false, &t, pivoting);
    exchangedWith_ = t.exchangedWith;
}

bool Factorisation::HasUnusablePivot() const
{
    for (int r = 0; r < Order(); ++r) {
        const double d = reduced_.GetAt(r, r);
        if (d == 0.0 || std::isnan(d))
            return true;
    }
    return false;
}

Vector Factorisation::Solve(const Vector& b) const
{
    const int n = Order();
    Matrix column(n, 1, b.m_data);
    EliminateRightHandSides(reduced_, exchangedWith_, column);
    Vector rhs(n);
    for (int r = 0; r < n; ++r)
        rhs.m_data[r] = column.m_data[r];
    Vector x(n);
    BackSubstitute(reduced_, rhs, x);
    return x;
}

Matrix Factorisation::Solve(const Matrix& b) const
{
    const int n = Order();
    const int k = b.m_columns;
    Matrix rhs(b);
    EliminateRightHandSides(reduced_, exchangedWith_, rhs);
    Matrix x(n, k);
    Vector column(n);
    Vector solution(n);
    for (int c = 0; c < k; ++c) {
        for (int r = 0; r < n; ++r)
            column.m_data[r] = rhs.GetAt(r, c);
        BackSubstitute(reduced_, column, solution);
        for (int r = 0; r < n; ++r)
            x.SetAt(r, c, solution.m_data[r]);
    }
    return x;
}

// A^T = U^T M^-T with M = L_{n-2} ... L_0 P, so y = P^T L_0^T ... L_{n-2}^T z
// where U^T z = c. L_s^T changes only element s (less the sum of the
// elements r > s whose divisor e(r, s) is not zero, over d_s) and those
// elements (each divided by its e(r, s)). Taken row by row from the last:
// when row r comes, every row below has given element r its share, and row
// r then gives each s < r its value as it enters step s.
Vector Factorisation::SolveTransposed(const Vector& c) const
{
    const int n = Order();
    Vector z(c);
    double* w = z.m_data;
    for (int s = 0; s < n; ++s) {
        const double* row = reduced_.Row(s);
        const double v = w[s] / row[s];
        w[s] = v;
        for (int r = s + 1; r < n; ++r)
            w[r] = w[r] - row[r] * v;
    }
    Vector sums(n);
    double* acc = sums.m_data;
    for (int r = n - 1; r >= 0; --r) {
        const double* row = reduced_.Row(r);
        double v = r < n - 1 ? w[r] - acc[r] / row[r] : w[r];
        for (int s = r - 1; s >= 0; --s) {
            const double e = row[s];
            if (e == 0.0)
                continue;
            acc[s] = acc[s] + v;
            v = v / e;
        }
        w[r] = v;
    }
    for (int t = n - 2; t >= 0; --t) {
        const int j = exchangedWith_[static_cast<std::size_t>(t)];
        if (j != t)
            std::swap(w[t], w[j]);
    }
    return z;
}

} // namespace tarvex
