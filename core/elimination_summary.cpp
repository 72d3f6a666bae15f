#include "core/elimination_summary.h"

#include "core/thread_pool.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace tarvex {

namespace {

struct RowScan {
    double largest = 0.0;
    bool nonFinite = false;
};

} // namespace

EliminationSummary SummarizeElimination(const Matrix& reduced, const EliminationTrace& trace, const Magnitudes& input)
{
    const int n = reduced.m_rows;
    EliminationSummary summary;
    summary.order = n;
    summary.largestInput = input.largest;
    summary.inputNorm = input.norm;
    summary.firstNonFiniteInput = input.firstNonFinite;
    for (std::size_t t = 0; t < trace.exchangedWith.size(); ++t)
        if (trace.exchangedWith[t] != static_cast<int>(t))
            ++summary.exchanges;

    // Row r of the upper triangle: n - r elements, spread over the threads.
    std::vector<RowScan> rows(static_cast<std::size_t>(n));
    const bool parallel = static_cast<long>(n) * n >= (1L << 19);
    ParallelFor(n, parallel ? MaxThreads() : 1, 16, [&](long r) {
        const double* row = reduced.Row(static_cast<int>(r));
        RowScan scan;
        bool nan = false;
        scan.largest = LargestMagnitude(row + r, n - r, nan);
        scan.nonFinite = nan || std::isinf(scan.largest);
        rows[static_cast<std::size_t>(r)] = scan;
    });

    for (int t = 0; t < n; ++t) {
        const RowScan& scan = rows[static_cast<std::size_t>(t)];
        if (scan.largest > summary.largestReduced)
            summary.largestReduced = scan.largest;
        if (scan.nonFinite && summary.firstNonFiniteRow < 0)
            summary.firstNonFiniteRow = t;
        const double pivot = std::fabs(reduced.GetAt(t, t));
        if (pivot == 0.0) {
            if (summary.zeroPivots++ == 0)
                summary.firstZeroPivot = t;
        }
        if (!std::isnan(pivot) && (summary.smallestPivotStep < 0 || pivot < summary.smallestPivot)) {
            summary.smallestPivot = pivot;
            summary.smallestPivotStep = t;
        }
    }
    return summary;
}

} // namespace tarvex
