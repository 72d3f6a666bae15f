#include "core/elimination.h"

#include "core/blocked_elimination.h"

namespace tarvex {

namespace {

// x(r) = (b(r) - s) * (1 / a(r, r)) with s = sum of a(r, c) x(c) over c > r
// in ascending order, written as the plain method writes it.
// Each sum starts from the x computed just before it, so the rows go one
// after the other; it is a small part of the work.
void BackSubstitute(const Matrix& a, const Vector& b, Vector& x)
{
    const int n = x.m_count;
    for (int r = n - 1; r >= 0; --r) {
        const double* row = a.Row(r);
        double s = 0.0;
        for (int c = r + 1; c < n; ++c)
            s = s + row[c] * x.m_data[c];
        const double q = 1.0 / row[r];
        x.m_data[r] = (b.m_data[r] - s) * q;
    }
}

} // namespace

void ForwardEliminate(Matrix& a, Vector& b, EliminationTrace* trace)
{
    BlockedForwardEliminate(a, b, true, trace);
}

Vector ComputeSolution(const Matrix& a, const Vector& b, EliminationTrace* trace)
{
    const int n = b.m_count;
    Vector x(n);
    Matrix work(a);
    Vector rhs(b);
    // Back substitution reads only the diagonal and above: the elements below
    // it are left as they are.
    BlockedForwardEliminate(work, rhs, false, trace);
    BackSubstitute(work, rhs, x);
    return x;
}

} // namespace tarvex
