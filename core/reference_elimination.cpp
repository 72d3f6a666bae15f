#include "core/reference_elimination.h"

#include "core/back_substitution.h"

#include <utility>
#include <vector>

namespace tarvex {

namespace {

// Rows i and j of a, element by element for every column, and b(i), b(j).
void ExchangeRows(Matrix& a, Vector& b, int i, int j)
{
    for (int k = 0; k < a.m_columns; ++k) {
        const double t = a.GetAt(i, k);
        a.SetAt(i, k, a.GetAt(j, k));
        a.SetAt(j, k, t);
    }
    const double t = b.GetAt(i);
    b.SetAt(i, b.GetAt(j));
    b.SetAt(j, t);
}

// Step i: each row j below with e = a(j, i) not zero becomes row j / e -
// row i / d over all n columns, b(j) alike.
void ClearBelow(Matrix& a, Vector& b, int i)
{
    const int n = a.m_rows;
    const double d = a.GetAt(i, i);
    for (int j = i + 1; j < n; ++j) {
        const double e = a.GetAt(j, i);
        if (e == 0.0)
            continue;
        b.SetAt(j, b.GetAt(j) / e - b.GetAt(i) / d);
        for (int k = 0; k < n; ++k)
            a.SetAt(j, k, a.GetAt(j, k) / e - a.GetAt(i, k) / d);
    }
}

} // namespace

void ReferenceForwardEliminate(Matrix& a, Vector& b)
{
    const int n = a.m_rows;
    if (n < 2)
        return;
    for (int i = 0; i < n - 1; ++i) {
        if (a.GetAt(i, i) == 0.0) {
            for (int j = i + 1; j < n; ++j) {
                if (a.GetAt(j, i) != 0.0) {
                    ExchangeRows(a, b, i, j);
                    break;
                }
            }
        }
        ClearBelow(a, b, i);
    }
}

void ReferenceForwardEliminate(Matrix& a, Vector& b, Pivoting pivoting)
{
    const int n = a.m_rows;
    if (pivoting == Pivoting::kMethod) {
        ReferenceForwardEliminate(a, b);
        return;
    }
    if (n < 2)
        return;
    std::vector<DivisorScale> scales(static_cast<std::size_t>(n));
    for (int i = 0; i < n - 1; ++i) {
        int p = i;
        DivisorScale unused;
        PivotSize best = CandidateSize(a.GetAt(i, i), scales[static_cast<std::size_t>(i)], unused);
        for (int j = i + 1; j < n; ++j) {
            const PivotSize size = CandidateSize(a.GetAt(j, i), scales[static_cast<std::size_t>(j)], unused);
            if (size > best) {
                best = size;
                p = j;
            }
        }
        if (p != i) {
            ExchangeRows(a, b, i, p);
            std::swap(scales[static_cast<std::size_t>(i)], scales[static_cast<std::size_t>(p)]);
        }
        for (int j = i + 1; j < n; ++j) {
            const double e = a.GetAt(j, i);
            if (e == 0.0)
                continue;
            DivisorScale divided;
            CandidateSize(e, scales[static_cast<std::size_t>(j)], divided);
            scales[static_cast<std::size_t>(j)] = divided;
        }
        ClearBelow(a, b, i);
    }
}

Vector ReferenceComputeSolution(const Matrix& a0, const Vector& b0, Pivoting pivoting)
{
    const int n = b0.m_count;
    Vector x(n);
    Matrix a(a0);
    Vector b(b0);
    ReferenceForwardEliminate(a, b, pivoting);
    for (int r = n - 1; r >= 0; --r) {
        double s = 0.0;
        for (int c = r + 1; c < n; ++c)
            s = s + a.GetAt(r, c) * x.GetAt(c);
        const double q = 1.0 / a.GetAt(r, r);
        x.SetAt(r, SolvedElement(b.GetAt(r) - s, q));
    }
    return x;
}

} // namespace tarvex
