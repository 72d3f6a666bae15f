#include "core/elimination.h"

#include "core/blocked_elimination.h"
#include "core/elimination_kernels.h"
#include "core/norms.h"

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
    const EliminationKernels& kernels = BestKernels();
    BlockedForwardEliminate(a, b, kernels, kernels.blocking, true, trace);
}

Vector ComputeSolution(const Matrix& a, const Vector& b, EliminationTrace* trace, EliminationSummary* summary)
{
    // The summary needs the exchanges: a trace of its own when none is given.
    EliminationTrace ownTrace;
    if (summary != nullptr && trace == nullptr)
        trace = &ownTrace;
    const int n = b.m_count;
    Vector x(n);
    Matrix work(a);
    Vector rhs(b);
    // Back substitution reads only the diagonal and above: the elements below
    // it are left as they are.
    const EliminationKernels& kernels = BestKernels();
    BlockedForwardEliminate(work, rhs, kernels, kernels.blocking, false, trace);
    BackSubstitute(work, rhs, x);
    if (summary != nullptr)
        *summary = SummarizeElimination(work, *trace, LargestMagnitude(a));
    return x;
}

} // namespace tarvex
