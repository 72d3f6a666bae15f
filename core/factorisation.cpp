#include "core/factorisation.h"

#include "core/back_substitution.h"
#include "core/blocked_elimination.h"
#include "core/right_hand_sides.h"
#include "core/thread_pool.h"

#include <algorithm>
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

Factorisation::Factorisation(const Matrix& a, Vector& b, Pivoting pivoting, EliminationTrace* trace)
    : reduced_(a), pivoting_(pivoting)
{
    EliminationTrace own;
    EliminationTrace& t = trace != nullptr ? *trace : own;
    BlockedForwardEliminate(reduced_, b, false, &t, pivoting);
    exchangedWith_ = t.exchangedWith;
}

Vector Factorisation::Solution(const Vector& reducedB) const
{
    Vector x(Order());
    BackSubstitute(reduced_, reducedB, x);
    return x;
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
    // The columns are independent and go side by side; their vectors are
    // had here, before any thread starts.
    std::vector<Vector> columns(static_cast<std::size_t>(k), Vector(n));
    std::vector<Vector> solutions(static_cast<std::size_t>(k), Vector(n));
    const int threads = n >= 64 ? std::min(k, MaxThreads()) : 1;
    ParallelFor(k, threads, 1, [&](long c) {
        Vector& column = columns[static_cast<std::size_t>(c)];
        Vector& solution = solutions[static_cast<std::size_t>(c)];
        for (int r = 0; r < n; ++r)
            column.m_data[r] = rhs.GetAt(r, static_cast<int>(c));
        BackSubstitute(reduced_, column, solution);
        for (int r = 0; r < n; ++r)
            x.SetAt(r, static_cast<int>(c), solution.m_data[r]);
    });
    return x;
}

namespace {

// Rows taken through steps side by side: a division's result is waited for
// by the next step of its own row only.
constexpr int kRowsAtOnce = 8;
// Pivots whose rows are finished one after the other before the rows below
// take their steps.
constexpr int kRoughBlock = 64;

// Rows [r, r + kRowsAtOnce) of w through steps [t0, t1): w(r) / e - q(s)
// where row r's divisor e of step s is not zero.
void StepRows(const Matrix& reduced, double* w, const double* q, int r, int t0, int t1)
{
    double v[kRowsAtOnce];
    const double* row[kRowsAtOnce];
    for (int i = 0; i < kRowsAtOnce; ++i) {
        v[i] = w[r + i];
        row[i] = reduced.Row(r + i);
    }
    for (int s = t0; s < t1; ++s) {
        const double qs = q[s];
        for (int i = 0; i < kRowsAtOnce; ++i) {
            const double e = row[i][s];
            const double stepped = v[i] / e - qs;
            v[i] = e != 0.0 ? stepped : v[i];
        }
    }
    for (int i = 0; i < kRowsAtOnce; ++i)
        w[r + i] = v[i];
}

void StepRow(const double* row, double& w, const double* q, int t0, int t1)
{
    double v = w;
    for (int s = t0; s < t1; ++s)
        if (row[s] != 0.0)
            v = v / row[s] - q[s];
    w = v;
}

} // namespace

Vector Factorisation::SolveRoughly(const Vector& b) const
{
    const int n = Order();
    Vector w(b);
    for (int t = 0; t < n - 1; ++t) {
        const int j = exchangedWith_[static_cast<std::size_t>(t)];
        if (j != t)
            std::swap(w.m_data[t], w.m_data[j]);
    }
    Vector quotients(n);
    double* q = quotients.m_data;
    for (int t0 = 0; t0 < n - 1; t0 += kRoughBlock) {
        const int t1 = std::min(t0 + kRoughBlock, n - 1);
        for (int t = t0; t < t1; ++t) {
            StepRow(reduced_.Row(t), w.m_data[t], q, t0, t);
            q[t] = w.m_data[t] / reduced_.GetAt(t, t);
        }
        const int below = n - t1;
        const long groups = below / kRowsAtOnce;
        const int threads = static_cast<int>(std::clamp<long>(static_cast<long>(below) * (t1 - t0) / 16384, 1, MaxThreads()));
        ParallelFor(groups, threads, 4, [&](long g) {
            StepRows(reduced_, w.m_data, q, t1 + static_cast<int>(g) * kRowsAtOnce, t0, t1);
        });
        for (int r = t1 + static_cast<int>(groups) * kRowsAtOnce; r < n; ++r)
            StepRow(reduced_.Row(r), w.m_data[r], q, t0, t1);
    }
    // Back substitution with four sums side by side.
    Vector x(n);
    for (int r = n - 1; r >= 0; --r) {
        const double* row = reduced_.Row(r);
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        int c = r + 1;
        for (; c + 4 <= n; c += 4) {
            s0 += row[c] * x.m_data[c];
            s1 += row[c + 1] * x.m_data[c + 1];
            s2 += row[c + 2] * x.m_data[c + 2];
            s3 += row[c + 3] * x.m_data[c + 3];
        }
        for (; c < n; ++c)
            s0 += row[c] * x.m_data[c];
        x.m_data[r] = (w.m_data[r] - ((s0 + s1) + (s2 + s3))) / row[r];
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
    // Blocks of rows from the last: each row of a block first through the
    // steps inside the block, one after the other (a row needs the shares
    // of those below it), then all of them side by side through the steps
    // below the block, each giving each step its value.
    for (int r1 = n; r1 > 0; r1 -= kRowsAtOnce) {
        const int r0 = std::max(r1 - kRowsAtOnce, 0);
        double v[kRowsAtOnce];
        const double* rows[kRowsAtOnce];
        for (int r = r1 - 1; r >= r0; --r) {
            const double* row = reduced_.Row(r);
            double value = r < n - 1 ? w[r] - acc[r] / row[r] : w[r];
            for (int s = r - 1; s >= r0; --s) {
                const double e = row[s];
                if (e == 0.0)
                    continue;
                acc[s] = acc[s] + value;
                value = value / e;
            }
            v[r - r0] = value;
            rows[r - r0] = row;
        }
        const int m = r1 - r0;
        if (m == kRowsAtOnce) {
            for (int s = r0 - 1; s >= 0; --s) {
                double share = 0.0;
                for (int i = 0; i < kRowsAtOnce; ++i) {
                    const double e = rows[i][s];
                    share += e != 0.0 ? v[i] : 0.0;
                    const double divided = v[i] / e;
                    v[i] = e != 0.0 ? divided : v[i];
                }
                acc[s] = acc[s] + share;
            }
        } else {
            for (int i = 0; i < m; ++i)
                for (int s = r0 - 1; s >= 0; --s) {
                    const double e = rows[i][s];
                    if (e == 0.0)
                        continue;
                    acc[s] = acc[s] + v[i];
                    v[i] = v[i] / e;
                }
        }
        for (int i = 0; i < m; ++i)
            w[r0 + i] = v[i];
    }
    for (int t = n - 2; t >= 0; --t) {
        const int j = exchangedWith_[static_cast<std::size_t>(t)];
        if (j != t)
            std::swap(w[t], w[j]);
    }
    return z;
}

} // namespace tarvex
