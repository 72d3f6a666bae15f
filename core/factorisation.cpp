#include "core/factorisation.h"

#include "core/back_substitution.h"
#include "core/blocked_elimination.h"
#include "core/elimination_blocking.h"
#include "core/right_hand_sides.h"
#include "core/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <mutex>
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

// Rows taken through steps side by side: a division's result is waited for
// by the next step of its own row only.
constexpr int kRowsAtOnce = 8;
// Pivots whose rows are finished one after the other before the rows below
// take their steps.
constexpr int kRoughBlock = 64;

// Threads for `work` element updates (a division counts as four), by the
// share the elimination gives each of its threads.
int RoughThreads(long work)
{
    const long share = std::max(CachedBlocking().workPerThread, 1L);
    return static_cast<int>(std::clamp<long>(work / share, 1, MaxThreads()));
}

// Threads for a pass over `elements` elements of the factors in which each
// group of rows waits for the groups before it. A thread that a busy
// machine has given to another process holds up every group after its
// own, so each thread gets two of the elimination's shares.
int PassThreads(long elements) { return RoughThreads(elements / 2); }

// Rows [r, r + kRowsAtOnce) of each of the V vectors w through steps
// [t0, t1): w(r) / e - q(s) where row r's divisor e of step s is not zero.
// Each vector sees the operations it would alone.
template <int V>
void StepRows(const Matrix& reduced, double* const* w, const double* const* q, int r, int t0, int t1)
{
    double v[V][kRowsAtOnce];
    const double* row[kRowsAtOnce];
    for (int i = 0; i < kRowsAtOnce; ++i) {
        row[i] = reduced.Row(r + i);
        for (int k = 0; k < V; ++k)
            v[k][i] = w[k][r + i];
    }
    for (int s = t0; s < t1; ++s)
        for (int k = 0; k < V; ++k) {
            const double qs = q[k][s];
            for (int i = 0; i < kRowsAtOnce; ++i) {
                const double e = row[i][s];
                const double stepped = v[k][i] / e - qs;
                v[k][i] = e != 0.0 ? stepped : v[k][i];
            }
        }
    for (int i = 0; i < kRowsAtOnce; ++i)
        for (int k = 0; k < V; ++k)
            w[k][r + i] = v[k][i];
}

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

// How far a pass over the rows has come, put out by the group that got it
// there and awaited by the groups that need it. The groups are handed out
// in order, so the one awaited is always running or done.
class Progress {
public:
    explicit Progress(int start) : value_(start) {}

    // The sleep cannot miss its wake-up. A sleeper counts itself and then
    // looks at the value; Publish stores the value and then looks at the
    // count. All four are sequentially consistent, so in their one total
    // order either the store comes before the sleeper's look (which then
    // sees it and does not sleep) or the count comes before Publish's look
    // (which then sees a sleeper and wakes it). A release store with the
    // library's atomic wait would not do: each side's load may be ordered
    // before its own earlier store, both see the old values, and the
    // sleeper sleeps for ever. The wake-up is given under the mutex that the
    // sleeper holds from its look until it sleeps, so it cannot fall
    // between the two.
    void Publish(int value)
    {
        value_.store(value, std::memory_order_seq_cst);
        if (sleepers_.load(std::memory_order_seq_cst) > 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            wake_.notify_all();
        }
    }
    // The value once it is above v.
    int AwaitAbove(int v) const
    {
        return Await([v](int seen) { return seen > v; });
    }
    // Returns once the value is v or below.
    void AwaitAtMost(int v) const
    {
        Await([v](int seen) { return seen <= v; });
    }

private:
    // A short wait spins. A longer one sleeps until the value changes: on a
    // busy machine the awaited thread may be waiting for a processor, and a
    // thread that spun or yielded would keep it from one.
    template <typename Done>
    int Await(Done done) const
    {
        int seen = value_.load(std::memory_order_acquire);
        for (int round = 0; !done(seen) && round < 256; ++round) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
            seen = value_.load(std::memory_order_acquire);
        }
        if (done(seen))
            return seen;
        std::unique_lock<std::mutex> lock(mutex_);
        sleepers_.fetch_add(1, std::memory_order_seq_cst);
        wake_.wait(lock, [&] {
            seen = value_.load(std::memory_order_seq_cst);
            return done(seen);
        });
        sleepers_.fetch_sub(1, std::memory_order_seq_cst);
        return seen;
    }

    std::atomic<int> value_;
    mutable std::atomic<int> sleepers_{0};
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
};

// Part of the row's sum over columns [c0, c1): four interleaved sums.
double BlockPart(const double* row, const double* x, int c0, int c1)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int c = c0;
    for (; c + 4 <= c1; c += 4) {
        s0 += row[c] * x[c];
        s1 += row[c + 1] * x[c + 1];
        s2 += row[c + 2] * x[c + 2];
        s3 += row[c + 3] * x[c + 3];
    }
    for (; c < c1; ++c)
        s0 += row[c] * x[c];
    return (s0 + s1) + (s2 + s3);
}

} // namespace

namespace {

// x = A^-1 w for each of the V vectors w (overwritten), in one pass over
// the factors; each vector's bits are what it gives alone.
template <int V>
void SolveRoughlyTogether(const Matrix& reduced, const std::vector<int>& exchangedWith, double* const* w,
                          double* const* x)
{
    const int n = reduced.m_rows;
    for (int t = 0; t < n - 1; ++t) {
        const int j = exchangedWith[static_cast<std::size_t>(t)];
        if (j != t)
            for (int k = 0; k < V; ++k)
                std::swap(w[k][t], w[k][j]);
    }
    // The steps in one pass over the rows, groups of rows side by side: a
    // group takes the steps whose quotients are out (in order, the rows of
    // the groups above being through them), then its own rows one after the
    // other, then puts out their quotients. Each row takes its steps in
    // order whichever group waits for which.
    std::vector<double> quotients(static_cast<std::size_t>(V) * n);
    double* q[V];
    for (int k = 0; k < V; ++k)
        q[k] = quotients.data() + static_cast<std::size_t>(k) * n;
    const long groups = (n + kRowsAtOnce - 1) / kRowsAtOnce;
    const int threads = PassThreads(static_cast<long>(V) * n * n / 2);
    {
        Progress quotientsOut(0);
        ParallelFor(groups, threads, 1, [&](long g) {
            const int r0 = static_cast<int>(g) * kRowsAtOnce;
            const int r1 = std::min(r0 + kRowsAtOnce, n);
            int done = 0;
            while (done < r0) {
                const int out = std::min(quotientsOut.AwaitAbove(done), r0);
                if (r1 - r0 == kRowsAtOnce)
                    StepRows<V>(reduced, w, q, r0, done, out);
                else
                    for (int r = r0; r < r1; ++r)
                        StepRow<V>(reduced, w, q, r, done, out);
                done = out;
            }
            for (int t = r0; t < r1; ++t) {
                StepRow<V>(reduced, w, q, t, r0, t);
                if (t < n - 1)
                    for (int k = 0; k < V; ++k)
                        q[k][t] = w[k][t] / reduced.GetAt(t, t);
            }
            quotientsOut.Publish(r1);
        });
    }
    // Back substitution in one pass from the last row, groups of rows side
    // by side. Each row's sum is made of the parts of the blocks of columns
    // from the last (each part in four interleaved sums), then the part of
    // its own block term by term; a group takes each block's part once the
    // x of that block are out, so the sums are the same whatever the
    // threads.
    {
        Progress solvedFrom(n);
        ParallelFor(groups, threads, 1, [&](long g) {
            const int r1 = n - static_cast<int>(g) * kRowsAtOnce;
            const int r0 = std::max(r1 - kRowsAtOnce, 0);
            // The group's block of columns: blocks run from the last column.
            const int blocksBelow = (n - r1) / kRoughBlock;
            const int own1 = n - blocksBelow * kRoughBlock;
            double sum[V][kRowsAtOnce] = {};
            for (int b = 0; b < blocksBelow; ++b) {
                const int c1 = n - b * kRoughBlock;
                const int c0 = c1 - kRoughBlock;
                solvedFrom.AwaitAtMost(c0);
                for (int i = r0; i < r1; ++i)
                    for (int k = 0; k < V; ++k)
                        sum[k][i - r0] += BlockPart(reduced.Row(i), x[k], c0, c1);
            }
            solvedFrom.AwaitAtMost(r1);
            for (int r = r1 - 1; r >= r0; --r) {
                const double* row = reduced.Row(r);
                for (int k = 0; k < V; ++k) {
                    double s0 = sum[k][r - r0];
                    for (int c = r + 1; c < own1; ++c)
                        s0 += row[c] * x[k][c];
                    x[k][r] = (w[k][r] - s0) / row[r];
                }
            }
            solvedFrom.Publish(r0);
        });
    }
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
    double* w = z.m_data;
    // U^T z = c in one pass over blocks of columns, side by side: element r
    // takes row s's term for s = 0, 1, ... in order, a block taking the
    // rows whose element is out, then its own rows one after the other,
    // before putting its elements out.
    const long columnBlocks = (n + kRoughBlock - 1) / kRoughBlock;
    {
        Progress solvedBelow(0);
        ParallelFor(columnBlocks, PassThreads(static_cast<long>(n) * n / 2), 1, [&](long k) {
            const int j0 = static_cast<int>(k) * kRoughBlock;
            const int j1 = std::min(j0 + kRoughBlock, n);
            int done = 0;
            while (done < j0) {
                const int out = std::min(solvedBelow.AwaitAbove(done), j0);
                for (int s = done; s < out; ++s) {
                    const double* row = reduced_.Row(s);
                    const double v = w[s];
                    for (int r = j0; r < j1; ++r)
                        w[r] = w[r] - row[r] * v;
                }
                done = out;
            }
            for (int s = j0; s < j1; ++s) {
                const double* row = reduced_.Row(s);
                const double v = w[s] / row[s];
                w[s] = v;
                for (int r = s + 1; r < j1; ++r)
                    w[r] = w[r] - row[r] * v;
            }
            solvedBelow.Publish(j1);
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
        for (int r = b1 - 1; r >= b0; --r) {
            const double* row = reduced_.Row(r);
            double value = r < n - 1 ? w[r] - acc[r] / row[r] : w[r];
            for (int s = r - 1; s >= b0; --s) {
                const double e = row[s];
                if (e == 0.0)
                    continue;
                acc[s] = acc[s] + value;
                value = value / e;
            }
            w[r] = value;
        }
        if (b0 == 0)
            break;
        // The steps [s0, b0) for the rows [b0, n), in groups of rows from b0.
        const int s0 = std::max(b0 - kRoughBlock, 0);
        const int width = b0 - s0;
        const int groups = (n - b0 + kRowsAtOnce - 1) / kRowsAtOnce;
        const int threads = RoughThreads(4L * (n - b0) * width);
        ParallelFor(groups, threads, 4, [&](long g) {
            const int r0 = b0 + static_cast<int>(g) * kRowsAtOnce;
            const int m = std::min(kRowsAtOnce, n - r0);
            double* share = shares.data() + static_cast<std::size_t>(g) * kRoughBlock;
            std::fill(share, share + width, 0.0);
            double v[kRowsAtOnce];
            const double* rows[kRowsAtOnce];
            for (int i = 0; i < m; ++i) {
                v[i] = w[r0 + i];
                rows[i] = reduced_.Row(r0 + i);
            }
            if (m == kRowsAtOnce) {
                for (int s = b0 - 1; s >= s0; --s) {
                    double sh = 0.0;
                    for (int i = 0; i < kRowsAtOnce; ++i) {
                        const double e = rows[i][s];
                        sh += e != 0.0 ? v[i] : 0.0;
                        const double divided = v[i] / e;
                        v[i] = e != 0.0 ? divided : v[i];
                    }
                    share[s - s0] = sh;
                }
            } else {
                for (int i = 0; i < m; ++i)
                    for (int s = b0 - 1; s >= s0; --s) {
                        const double e = rows[i][s];
                        if (e == 0.0)
                            continue;
                        share[s - s0] += v[i];
                        v[i] = v[i] / e;
                    }
            }
            for (int i = 0; i < m; ++i)
                w[r0 + i] = v[i];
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
