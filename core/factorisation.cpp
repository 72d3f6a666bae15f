#include "core/factorisation.h"

#include "core/back_substitution.h"
#include "core/blocked_elimination.h"
#include "core/elimination_blocking.h"
#include "core/factor_solve_kernels.h"
#include "core/right_hand_sides.h"
#include "core/thread_pool.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace tarvex {

Factorisation::Factorisation(const Matrix& a, Pivoting pivoting, EliminationTrace* trace)
    : Factorisation(Matrix(a), pivoting, trace)
{
}

Factorisation::Factorisation(const Matrix& a, Vector& b, Pivoting pivoting, EliminationTrace* trace)
    : Factorisation(Matrix(a), b, pivoting, trace)
{
}

Factorisation::Factorisation(Matrix&& a, Pivoting pivoting, EliminationTrace* trace)
    : reduced_(std::move(a)), pivoting_(pivoting)
{
    EliminationTrace own;
    EliminationTrace& t = trace != nullptr ? *trace : own;
    // The elimination's own right-hand side is a column of zeros nobody
    // reads: every b goes through the kept steps afterwards.
    Vector unused(reduced_.m_rows);
    BlockedForwardEliminate(reduced_, unused, BelowDiagonal::kDivisors, &t, pivoting);
    exchangedWith_ = t.exchangedWith;
}

Factorisation::Factorisation(Matrix&& a, Vector& b, Pivoting pivoting, EliminationTrace* trace)
    : reduced_(std::move(a)), pivoting_(pivoting)
{
    EliminationTrace own;
    EliminationTrace& t = trace != nullptr ? *trace : own;
    BlockedForwardEliminate(reduced_, b, BelowDiagonal::kDivisors, &t, pivoting);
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

// Asks for the cache line at p ahead of its use.
inline void Prefetch(const double* p) { __builtin_prefetch(p); }

// Rows taken through steps side by side: a division's result is waited for
// by the next step of its own row only.
constexpr int kRowsAtOnce = kSolveRows;
// The blocks of columns that fix the order of the sums: a row's sum in the
// back substitution is made of the parts of these blocks (counted from the
// last column), and the solve with A's transpose finishes the rows of one
// such block one after the other.
constexpr int kRoughBlock = 64;

// Threads for `work` element updates (a division counts as four), by the
// share the elimination gives each of its threads.
int RoughThreads(long work)
{
    const long share = std::max(CachedBlocking().workPerThread, 1L);
    return static_cast<int>(std::clamp<long>(work / share, 1, MaxThreads()));
}

// The rows of a band that one thread finishes before the threads take the
// rows below it through the band's steps: n on one thread (the pass goes
// through the rows in order), else a whole number of kRoughBlock, a
// quarter of n (at least four blocks). Each band costs a join of the
// threads, and on a busy machine a join waits for a thread the system has
// given to another process: four bands keep the joins few, and their serial
// part (a quarter of the pass) stays below what the memory's bandwidth lets
// the threads gain on a pass over the factors anyway. It changes no bit:
// the order of every sum is fixed by kRoughBlock alone.
int BandRows(int n, int threads)
{
    if (threads <= 1)
        return std::max(n, 1);
    return std::max(n / 4 / kRoughBlock, 4) * kRoughBlock;
}

// Row r of the V vectors w through steps [t0, t1), one after the other.
template <int V>
void StepRow(const Matrix& reduced, double* const* w, const double* const* q, int r, int t0, int t1)
{
    const double* row = reduced.Row(r);
    double v[V];
    for (int k = 0; k < V; ++k)
        v[k] = w[k][r];
    for (int s = t0; s < t1; ++s)
        if (row[s] != 0.0)
            for (int k = 0; k < V; ++k)
                v[k] = v[k] / row[s] - q[k][s];
    for (int k = 0; k < V; ++k)
        w[k][r] = v[k];
}

// Rows [r0, r1) of the V vectors through steps [t0, t1): whole groups by
// the kernels, up to kMostGroups side by side, a group short of
// kRowsAtOnce row by row.
template <int V>
void StepRows(const FactorSolveKernels& kernels, const Matrix& reduced, double* const* w, const double* const* q,
              int r0, int r1, int t0, int t1)
{
    if (t1 <= t0)
        return;
    constexpr int kMostRows = kMostGroups * kRowsAtOnce;
    const double* rows[kMostRows];
    double v[V * kMostRows];
    for (; r1 - r0 >= kRowsAtOnce; r0 += kMostRows) {
        const int groups = std::min(kMostGroups, (r1 - r0) / kRowsAtOnce);
        for (int g = 0; g < groups; ++g)
            for (int i = 0; i < kRowsAtOnce; ++i) {
                const int r = r0 + g * kRowsAtOnce + i;
                rows[g * kRowsAtOnce + i] = reduced.Row(r);
                for (int k = 0; k < V; ++k)
                    v[(g * V + k) * kRowsAtOnce + i] = w[k][r];
            }
        kernels.forwardSteps(rows, groups, v, q, V, t0, t1);
        for (int g = 0; g < groups; ++g)
            for (int i = 0; i < kRowsAtOnce; ++i)
                for (int k = 0; k < V; ++k)
                    w[k][r0 + g * kRowsAtOnce + i] = v[(g * V + k) * kRowsAtOnce + i];
        if (groups < kMostGroups) {
            r0 += groups * kRowsAtOnce;
            break;
        }
    }
    for (int r = r0; r < r1; ++r)
        StepRow<V>(reduced, w, q, r, t0, t1);
}

// Adds to the sums of rows [r0, r1) the parts of the blocks of columns from
// c1 down to c0 (both n less a whole number of kRoughBlock), the last
// first.
template <int V>
void AddBlockParts(const FactorSolveKernels& kernels, const Matrix& reduced, const double* const* x,
                   double* const* sums, int r0, int r1, int c0, int c1)
{
    static_assert(kRoughBlock == kSumBlock);
    if (c1 <= c0)
        return;
    const double* rows[kRowsAtOnce];
    double part[V * kRowsAtOnce];
    for (int g0 = r0; g0 < r1; g0 += kRowsAtOnce) {
        const int count = std::min(kRowsAtOnce, r1 - g0);
        for (int i = 0; i < count; ++i) {
            rows[i] = reduced.Row(g0 + i);
            for (int k = 0; k < V; ++k)
                part[k * count + i] = sums[k][g0 + i];
        }
        kernels.blockParts(rows, count, x, V, part, c0, c1);
        for (int i = 0; i < count; ++i)
            for (int k = 0; k < V; ++k)
                sums[k][g0 + i] = part[k * count + i];
    }
}

// x = A^-1 w for each of the V vectors w (overwritten), in one pass over
// the factors; each vector's bits are what it gives alone, whatever the
// threads.
template <int V>
void SolveRoughlyTogether(const Matrix& reduced, const std::vector<int>& exchangedWith, double* const* w,
                          double* const* x)
{
    const int n = reduced.m_rows;
    if (n == 0)
        return;
    const FactorSolveKernels& kernels = ProcessFactorSolveKernels();
    for (int t = 0; t < n - 1; ++t) {
        const int j = exchangedWith[static_cast<std::size_t>(t)];
        if (j != t)
            for (int k = 0; k < V; ++k)
                std::swap(w[k][t], w[k][j]);
    }
    const int threads = RoughThreads(static_cast<long>(V) * n * n / 2);
    const int band = BandRows(n, threads);
    // The steps: each row takes its steps in order, whatever the blocking.
    // A band's rows in groups, each group through the band's steps before
    // it and then its own rows one after the other, each putting out its
    // quotient; then every row below the band through the band's steps,
    // groups side by side.
    std::vector<double> quotients(static_cast<std::size_t>(V) * n);
    double* q[V];
    for (int k = 0; k < V; ++k)
        q[k] = quotients.data() + static_cast<std::size_t>(k) * n;
    for (int b0 = 0; b0 < n; b0 += band) {
        const int b1 = std::min(b0 + band, n);
        constexpr int kMostRows = kMostGroups * kRowsAtOnce;
        for (int h0 = b0; h0 < b1; h0 += kMostRows) {
            const int h1 = std::min(h0 + kMostRows, b1);
            StepRows<V>(kernels, reduced, w, q, h0, h1, b0, h0);
            for (int g0 = h0; g0 < h1; g0 += kRowsAtOnce) {
                const int g1 = std::min(g0 + kRowsAtOnce, h1);
                StepRows<V>(kernels, reduced, w, q, g0, g1, h0, g0);
                for (int t = g0; t < g1; ++t) {
                    StepRow<V>(reduced, w, q, t, g0, t);
                    if (t < n - 1)
                        for (int k = 0; k < V; ++k)
                            q[k][t] = w[k][t] / reduced.GetAt(t, t);
                }
            }
        }
        if (b1 == n)
            break;
        const long tasks = (n - b1 + kMostRows - 1) / kMostRows;
        const int bandThreads = std::min(threads, RoughThreads(4L * V * (n - b1) * (b1 - b0)));
        ParallelFor(tasks, bandThreads, 1, [&](long t) {
            const int r0 = b1 + static_cast<int>(t) * kMostRows;
            StepRows<V>(kernels, reduced, w, q, r0, std::min(r0 + kMostRows, n), b0, b1);
        });
    }
    // Back substitution from the last row. Row r's sum is the parts of the
    // blocks of columns from the last (each part in four interleaved sums)
    // that lie at or beyond the end of r's group (groups of kRowsAtOnce
    // counted from the last row), added last block first, and then the
    // terms of the columns after r up to those blocks, one by one. A band's
    // groups finish their rows one after the other; then every row above
    // the band adds the parts of the band's blocks, rows side by side.
    std::vector<double> sumSpace(static_cast<std::size_t>(V) * n, 0.0);
    double* sums[V];
    for (int k = 0; k < V; ++k)
        sums[k] = sumSpace.data() + static_cast<std::size_t>(k) * n;
    for (int b1 = n; b1 > 0;) {
        const int b0 = std::max(b1 - band, 0);
        for (int r1 = b1; r1 > b0; r1 -= kRowsAtOnce) {
            const int r0 = std::max(r1 - kRowsAtOnce, 0);
            const int own1 = n - (n - r1) / kRoughBlock * kRoughBlock;
            AddBlockParts<V>(kernels, reduced, x, sums, r0, r1, own1, b1);
            for (int r = r1 - 1; r >= r0; --r) {
                const double* row = reduced.Row(r);
                for (int k = 0; k < V; ++k) {
                    double s0 = sums[k][r];
                    for (int c = r + 1; c < own1; ++c)
                        s0 += row[c] * x[k][c];
                    x[k][r] = (w[k][r] - s0) / row[r];
                }
            }
        }
        if (b0 == 0)
            break;
        constexpr int kRowsPerTask = 4 * kRowsAtOnce;
        const int bandThreads = std::min(threads, RoughThreads(static_cast<long>(V) * b0 * (b1 - b0)));
        ParallelFor((b0 + kRowsPerTask - 1) / kRowsPerTask, bandThreads, 1, [&](long t) {
            const int r0 = static_cast<int>(t) * kRowsPerTask;
            AddBlockParts<V>(kernels, reduced, x, sums, r0, std::min(r0 + kRowsPerTask, b0), b0, b1);
        });
        b1 = b0;
    }
}

// The rows [b0, b1) of the solve with L^T through the steps inside their
// block, as this would take them:
//     for r from b1 - 1 down to b0:
//         value = w[r] - acc[r] / d_r (w[r] for the last row)
//         for s from r - 1 down to b0, where e = e(r, s) is not zero:
//             acc[s] += value, value /= e
//         w[r] = value
// Taken so, each row's divisions wait for one another and the next row
// waits for the row before. The same operations go here in ticks instead:
// row k from the bottom (r = b1 - 1 - k) starts at tick 2 k and takes one
// step a tick, so at tick t it reaches step s = r - (t - 2 k). Row k adds to
// acc[s] at tick k + b1 - 1 - s, so the rows add to each acc[s] in the same
// order as above (from the last row up), and row k starts after every row
// below has added to acc[r] (at ticks k' + k < 2 k). In one tick the rows
// are at different steps, so their divisions are independent.
void BlockSteps(const Matrix& reduced, int n, int b0, int b1, double* w, double* acc)
{
    const int rows = b1 - b0;
    double value[kRoughBlock];
    const double* row[kRoughBlock];
    for (int k = 0; k < rows; ++k)
        row[k] = reduced.Row(b1 - 1 - k);
    const int ticks = 2 * rows - 1;
    for (int t = 0; t < ticks; ++t) {
        // Rows that have started (2 k <= t) and not yet finished their
        // rows - 1 - k steps (t - 2 k <= rows - 1 - k).
        const int first = std::max(0, t - rows + 1);
        const int last = std::min(t / 2, rows - 1);
        for (int k = first; k <= last; ++k) {
            const int r = b1 - 1 - k;
            const int d = t - 2 * k;
            if (d == 0) {
                value[k] = r < n - 1 ? w[r] - acc[r] / row[k][r] : w[r];
                continue;
            }
            const int s = r - d;
            const double e = row[k][s];
            if (e == 0.0)
                continue;
            acc[s] = acc[s] + value[k];
            value[k] = value[k] / e;
        }
    }
    for (int k = 0; k < rows; ++k)
        w[b1 - 1 - k] = value[k];
}

} // namespace

Vector Factorisation::SolveRoughly(const Vector& b) const
{
    Vector w(b);
    Vector x(Order());
    double* const ws[1] = {w.m_data};
    double* const xs[1] = {x.m_data};
    SolveRoughlyTogether<1>(reduced_, exchangedWith_, ws, xs);
    return x;
}

std::pair<Vector, Vector> Factorisation::SolveRoughly(const Vector& b, const Vector& c) const
{
    Vector wb(b), wc(c);
    std::pair<Vector, Vector> x{Vector(Order()), Vector(Order())};
    double* const ws[2] = {wb.m_data, wc.m_data};
    double* const xs[2] = {x.first.m_data, x.second.m_data};
    SolveRoughlyTogether<2>(reduced_, exchangedWith_, ws, xs);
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
    if (n == 0)
        return z;
    double* w = z.m_data;
    const FactorSolveKernels& kernels = ProcessFactorSolveKernels();
    const int threads = RoughThreads(static_cast<long>(n) * n / 2);
    const int band = BandRows(n, threads);
    // U^T z = c: element r takes row s's term for s = 0, 1, ... in order,
    // whatever the blocking. A band's rows one after the other, each giving
    // its terms to the band's later elements; then the elements after the
    // band take the band's rows' terms, spans of elements side by side.
    // Rows go kRowsAtOnce at a time: each element takes their terms in
    // order while it is in a register.
    const double* rows[kRowsAtOnce];
    for (int j0 = 0; j0 < n; j0 += band) {
        const int j1 = std::min(j0 + band, n);
        for (int s0 = j0; s0 < j1; s0 += kRowsAtOnce) {
            const int s1 = std::min(s0 + kRowsAtOnce, j1);
            for (int s = s0; s < s1; ++s) {
                const double* row = reduced_.Row(s);
                rows[s - s0] = row;
                const double v = w[s] / row[s];
                w[s] = v;
                for (int r = s + 1; r < s1; ++r)
                    w[r] = w[r] - row[r] * v;
            }
            kernels.subtractRows(rows, w + s0, s1 - s0, w, s1, j1);
        }
        if (j1 == n)
            break;
        constexpr int kSpan = 256;
        const long spans = (n - j1 + kSpan - 1) / kSpan;
        ParallelFor(spans, std::min(threads, RoughThreads(static_cast<long>(n - j1) * (j1 - j0))), 1, [&](long k) {
            const int r0 = j1 + static_cast<int>(k) * kSpan;
            const int r1 = std::min(r0 + kSpan, n);
            const double* span[kRowsAtOnce];
            for (int s0 = j0; s0 < j1; s0 += kRowsAtOnce) {
                const int count = std::min(kRowsAtOnce, j1 - s0);
                for (int j = 0; j < count; ++j)
                    span[j] = reduced_.Row(s0 + j);
                kernels.subtractRows(span, w + s0, count, w, r0, r1);
            }
        });
    }
    // L^T by blocks of rows from the last. A block's rows first take the
    // steps inside it, one after the other (a row needs the shares of those
    // below it, all given by then); then every row of it and below takes
    // the steps of the block above, groups of rows side by side, each
    // group's shares kept apart and added in order afterwards (the same
    // sums whatever the threads).
    Vector sums(n);
    double* acc = sums.m_data;
    const int groupsAll = (n + kRowsAtOnce - 1) / kRowsAtOnce;
    std::vector<double> shares(static_cast<std::size_t>(groupsAll) * kRoughBlock);
    for (int b1 = n; b1 > 0; b1 -= kRoughBlock) {
        const int b0 = std::max(b1 - kRoughBlock, 0);
        BlockSteps(reduced_, n, b0, b1, w, acc);
        if (b0 == 0)
            break;
        // The steps [s0, b0) for the rows [b0, n), in groups of rows from b0.
        const int s0 = std::max(b0 - kRoughBlock, 0);
        const int width = b0 - s0;
        const int groups = (n - b0 + kRowsAtOnce - 1) / kRowsAtOnce;
        const int tasks = (groups + kMostGroups - 1) / kMostGroups;
        ParallelFor(tasks, std::min(threads, RoughThreads(4L * (n - b0) * width)), 1, [&](long t) {
            const int first = static_cast<int>(t) * kMostGroups;
            const int last = std::min(first + kMostGroups, groups);
            const int r0 = b0 + first * kRowsAtOnce;
            const int r1 = std::min(b0 + last * kRowsAtOnce, n);
            const int whole = (r1 - r0) / kRowsAtOnce;
            double* share = shares.data() + static_cast<std::size_t>(first) * kRoughBlock;
            double v[kMostGroups * kRowsAtOnce];
            const double* rows[kMostGroups * kRowsAtOnce];
            for (int r = r0; r < r1; ++r) {
                v[r - r0] = w[r];
                rows[r - r0] = reduced_.Row(r);
            }
            // The next task's rows' steps, a short piece of each row far
            // from the last, which the processor would not foresee.
            for (int r = r1; r < std::min(r1 + kMostGroups * kRowsAtOnce, n); ++r)
                for (int s = s0; s < b0; s += 8)
                    Prefetch(reduced_.Row(r) + s);
            if (whole > 0)
                kernels.transposedSteps(rows, whole, v, share, kRoughBlock, s0, b0);
            if (whole < last - first) {
                // A group short of kRowsAtOnce, row by row.
                double* own = share + static_cast<std::size_t>(whole) * kRoughBlock;
                std::fill(own, own + width, 0.0);
                for (int i = whole * kRowsAtOnce; i < r1 - r0; ++i)
                    for (int s = b0 - 1; s >= s0; --s) {
                        const double e = rows[i][s];
                        if (e == 0.0)
                            continue;
                        own[s - s0] += v[i];
                        v[i] = v[i] / e;
                    }
            }
            for (int r = r0; r < r1; ++r)
                w[r] = v[r - r0];
        });
        for (int g = 0; g < groups; ++g) {
            const double* share = shares.data() + static_cast<std::size_t>(g) * kRoughBlock;
            for (int s = s0; s < b0; ++s)
                acc[s] += share[s - s0];
        }
    }
    for (int t = n - 2; t >= 0; --t) {
        const int j = exchangedWith_[static_cast<std::size_t>(t)];
        if (j != t)
            std::swap(w[t], w[j]);
    }
    return z;
}

} // namespace tarvex
