#include "core/elimination.h"

#include "core/back_substitution.h"
#include "core/blocked_elimination.h"
#include "core/factorisation.h"
#include "core/norms.h"
#include "core/right_hand_sides.h"

#include <algorithm>

namespace tarvex {

namespace {

// a eliminated once, its divisors kept below the diagonal, and the steps
// carried to the columns of b afterwards. The elimination's own right-hand
// side is a column of zeros that nobody reads.
void EliminateWithColumns(Matrix& a, Matrix& b, EliminationTrace& trace)
{
    Vector unused(a.m_rows);
    BlockedForwardEliminate(a, unused, BelowDiagonal::kDivisors, &trace);
    EliminateRightHandSides(a, trace.exchangedWith, b);
}

} // namespace

void ForwardEliminate(Matrix& a, Vector& b, EliminationTrace* trace)
{
    BlockedForwardEliminate(a, b, BelowDiagonal::kZeros, trace);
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
    BlockedForwardEliminate(work, rhs, BelowDiagonal::kDivisors, trace);
    BackSubstitute(work, rhs, x);
    if (summary != nullptr)
        *summary = SummarizeElimination(work, *trace, MeasureMatrix(a), RowLargest(a));
    return x;
}

void ForwardEliminate(Matrix& a, Matrix& b, EliminationTrace* trace)
{
    EliminationTrace ownTrace;
    EliminateWithColumns(a, b, trace != nullptr ? *trace : ownTrace);
    for (int r = 1; r < a.m_rows; ++r)
        std::fill(a.Row(r), a.Row(r) + r, 0.0);
}

Matrix ComputeSolution(const Matrix& a, const Matrix& b, EliminationTrace* trace, EliminationSummary* summary)
{
    EliminationTrace ownTrace;
    if (trace == nullptr)
        trace = &ownTrace;
    const Factorisation factors(a, Pivoting::kMethod, trace);
    if (summary != nullptr)
        *summary = SummarizeElimination(factors.Reduced(), *trace, MeasureMatrix(a), RowLargest(a));
    return factors.Solve(b);
}

} // namespace tarvex
