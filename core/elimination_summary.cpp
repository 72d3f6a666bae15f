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

struct RowScan {
    double largest = 0.0;
    bool nonFinite = false;
    double growth = 0.0; // the row's largest, unscaled as described in the header
    double pivot = 0.0;  // the same for its pivot
};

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

EliminationSummary SummarizeElimination(const Matrix& reduced, const EliminationTrace& trace, const Magnitudes& input,
                                        const std::vector<double>& rowLargest)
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

    // The row of A at each position: the exchanges in order.
    std::vector<int> origin(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r)
        origin[static_cast<std::size_t>(r)] = r;
    for (std::size_t t = 0; t < trace.exchangedWith.size(); ++t)
        std::swap(origin[t], origin[static_cast<std::size_t>(trace.exchangedWith[t])]);

    // Row r: n - r elements of U and r divisors, spread over the threads.
    std::vector<RowScan> rows(static_cast<std::size_t>(n));
    const bool parallel = static_cast<long>(n) * n >= (1L << 19);
    ParallelFor(n, parallel ? MaxThreads() : 1, 16, [&](long r) {
        const double* row = reduced.Row(static_cast<int>(r));
        RowScan scan;
        bool nan = false;
        scan.largest = LargestMagnitude(row + r, n - r, nan);
        scan.nonFinite = nan || std::isinf(scan.largest);
        const DivisorScale divisors = DivisorsOf(row, static_cast<int>(r));
        const double largest = rowLargest[static_cast<std::size_t>(origin[static_cast<std::size_t>(r)])];
        scan.growth = Rescaled(scan.largest, divisors.mantissa, divisors.exponent, largest);
        scan.pivot = Rescaled(row[r], divisors.mantissa, divisors.exponent, largest);
        rows[static_cast<std::size_t>(r)] = scan;
    });

    for (int t = 0; t < n; ++t) {
        const RowScan& scan = rows[static_cast<std::size_t>(t)];
        if (scan.largest > summary.largestReduced)
            summary.largestReduced = scan.largest;
        if (scan.growth > summary.growth)
            summary.growth = scan.growth;
        if (scan.nonFinite && summary.firstNonFiniteRow < 0)
            summary.firstNonFiniteRow = t;
        const double pivot = scan.pivot;
        if (reduced.GetAt(t, t) == 0.0) {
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
