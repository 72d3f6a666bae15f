#include "core/elimination_summary.h"

#include "core/pivoting.h"
#include "core/thread_pool.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace tarvex {

namespace {

// v times 2^scaleExponent * scaleMantissa / largest, as a double (saturating
// to infinity or 0): the product of the divisors may lie far outside the
// double range where the result does not.
double Rescaled(double v, double scaleMantissa, std::int64_t scaleExponent, double largest)
{
    if (v == 0.0 || std::isnan(v) || !(largest > 0.0))
        return std::isnan(v) ? v : 0.0;
    if (std::isinf(v) || std::isnan(scaleMantissa) || std::isinf(largest))
        return std::isinf(largest) && !std::isinf(v) ? 0.0 : std::fabs(v) * scaleMantissa / largest;
    int ev = 0, el = 0;
    const double mv = std::frexp(std::fabs(v), &ev);
    const double ml = std::frexp(largest, &el);
    const std::int64_t e = scaleExponent + ev - el;
    const double m = mv * scaleMantissa / ml; // in (0.125, 2)
    if (e > 2100)
        return std::numeric_limits<double>::infinity();
    if (e < -2100)
        return 0.0;
    return std::ldexp(m, static_cast<int>(e));
}

// The product of the divisors row r used: its non-zero elements left of the
// diagonal, each a divisor it was divided by.
DivisorScale DivisorsOf(const double* row, int r)
{
    DivisorScale scale;
    for (int s = 0; s < r; ++s)
        if (row[s] != 0.0)
            CandidateSize(row[s], scale, scale);
    return scale;
}

} // namespace

ReducedRow ScanReducedRow(const double* row, int r, int n, double inputLargest)
{
    ReducedRow scan;
    bool nan = false;
    scan.largest = LargestMagnitude(row + r, n - r, nan);
    scan.nonFinite = nan || std::isinf(scan.largest);
    const DivisorScale divisors = DivisorsOf(row, r);
    scan.growth = Rescaled(scan.largest, divisors.mantissa, divisors.exponent, inputLargest);
    scan.pivot = Rescaled(row[r], divisors.mantissa, divisors.exponent, inputLargest);
    scan.zeroPivot = row[r] == 0.0;
    return scan;
}

std::vector<int> RowOrigins(const EliminationTrace& trace, int n)
{
    std::vector<int> origin(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r)
        origin[static_cast<std::size_t>(r)] = r;
    for (std::size_t t = 0; t < trace.exchangedWith.size(); ++t)
        std::swap(origin[t], origin[static_cast<std::size_t>(trace.exchangedWith[t])]);
    return origin;
}

EliminationSummary SummarizeElimination(const Matrix& reduced, const EliminationTrace& trace, const Magnitudes& input,
                                        const std::vector<double>& rowLargest)
{
    // Row r: n - r elements of U and r divisors, spread over the threads.
    const int n = reduced.m_rows;
    const std::vector<int> origin = RowOrigins(trace, n);
    std::vector<ReducedRow> rows(static_cast<std::size_t>(n));
    const bool parallel = static_cast<long>(n) * n >= (1L << 19);
    ParallelFor(n, parallel ? MaxThreads() : 1, 16, [&](long r) {
        const double largest = rowLargest[static_cast<std::size_t>(origin[static_cast<std::size_t>(r)])];
        rows[static_cast<std::size_t>(r)] =
            ScanReducedRow(reduced.Row(static_cast<int>(r)), static_cast<int>(r), n, largest);
    });
    return SummarizeReducedRows(rows, trace, input);
}

EliminationSummary SummarizeReducedRows(const std::vector<ReducedRow>& rows, const EliminationTrace& trace,
                                        const Magnitudes& input)
{
    const int n = static_cast<int>(rows.size());
    EliminationSummary summary;
    summary.order = n;
    summary.largestInput = input.largest;
    summary.inputNorm = input.norm;
    summary.firstNonFiniteInput = input.firstNonFinite;
    for (std::size_t t = 0; t < trace.exchangedWith.size(); ++t)
        if (trace.exchangedWith[t] != static_cast<int>(t))
            ++summary.exchanges;

    for (int t = 0; t < n; ++t) {
        const ReducedRow& scan = rows[static_cast<std::size_t>(t)];
        if (scan.largest > summary.largestReduced)
            summary.largestReduced = scan.largest;
        if (scan.growth > summary.growth)
            summary.growth = scan.growth;
        if (scan.nonFinite && summary.firstNonFiniteRow < 0)
            summary.firstNonFiniteRow = t;
        const double pivot = scan.pivot;
        if (scan.zeroPivot) {
            if (summary.zeroPivots++ == 0)
                summary.firstZeroPivot = t;
        }
        if (pivot > 0.0 && (summary.smallestNonZeroPivotStep < 0 || pivot < summary.smallestNonZeroPivot)) {
            summary.smallestNonZeroPivot = pivot;
            summary.smallestNonZeroPivotStep = t;
        }
        if (!std::isnan(pivot) && (summary.smallestPivotStep < 0 || pivot < summary.smallestPivot)) {
            summary.smallestPivot = pivot;
            summary.smallestPivotStep = t;
        }
    }
    return summary;
}

} // namespace tarvex
