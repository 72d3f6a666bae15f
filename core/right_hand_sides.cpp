#include "core/right_hand_sides.h"

#include "core/elimination_blocking.h"
#include "core/thread_pool.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <vector>

namespace tarvex {

namespace {

// Steps taken by all rows below them at a time: the pivot rows of such a
// block are finished one after the other, then every row below takes the
// block's steps on its own, side by side with the others.
constexpr int kStepBlock = 128;

// Threads for a region of `work` element updates, by the per-machine share
// the elimination uses for its own regions.
int ThreadsFor(long work)
{
    const long share = std::max(CachedBlocking().workPerThread, 1L);
    return static_cast<int>(std::clamp<long>(work / share, 1, MaxThreads()));
}

// b(r, :) = b(r, :) / e - q(t, :) for the steps t in [t0, t1) in order,
// skipping those where row r's divisor is zero, as the method does.
void TakeSteps(const double* divisors, double* __restrict row, const double* quotients, int t0, int t1, int k)
{
    for (int t = t0; t < t1; ++t) {
        const double e = divisors[t];
        if (e == 0.0)
            continue;
        const double* __restrict q = quotients + static_cast<std::size_t>(t) * static_cast<std::size_t>(k);
        for (int c = 0; c < k; ++c)
            row[c] = row[c] / e - q[c];
    }
}

} // namespace

void EliminateRightHandSides(const Matrix& eliminated, const std::vector<int>& exchangedWith, Matrix& b)
{
    const int n = eliminated.m_rows;
    const int k = b.m_columns;
    assert(b.m_rows == n);
    if (n < 2 || k == 0)
        return;
    assert(exchangedWith.size() == static_cast<std::size_t>(n - 1));

    // Every exchange swaps two rows that have both taken all steps before
    // it, and a row's divisors move with it, so the exchanges may all come
    // first: each row then sits where it ends up.
    for (int t = 0; t < n - 1; ++t) {
        const int j = exchangedWith[static_cast<std::size_t>(t)];
        if (j != t)
            std::swap_ranges(b.Row(t), b.Row(t) + k, b.Row(j));
    }

    // b(t, :) / d of each pivot row, once it is final.
    std::vector<double> quotients(static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(k));
    for (int t0 = 0; t0 < n - 1; t0 += kStepBlock) {
        const int t1 = std::min(t0 + kStepBlock, n - 1);
        for (int t = t0; t < t1; ++t) {
            double* row = b.Row(t);
            TakeSteps(eliminated.Row(t), row, quotients.data(), t0, t, k);
            const double d = eliminated.GetAt(t, t);
            double* q = quotients.data() + static_cast<std::size_t>(t) * static_cast<std::size_t>(k);
            for (int c = 0; c < k; ++c)
                q[c] = row[c] / d;
        }
        const long rows = n - t1;
        ParallelFor(rows, ThreadsFor(rows * (t1 - t0) * k), 16, [&](long i) {
            const int r = t1 + static_cast<int>(i);
            TakeSteps(eliminated.Row(r), b.Row(r), quotients.data(), t0, t1, k);
        });
    }
}

} // namespace tarvex
