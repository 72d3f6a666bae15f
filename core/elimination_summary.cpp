#include "core/elimination_summary.h"

#include "core/factor_solve_kernels.h"
#include "core/pivoting.h"
#include "core/thread_pool.h"

#include <algorithm>
#include <bit>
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

// The same product for several rows side by side, with the same bits: the
// serial product rounds each step's mantissa product RN(f m) and takes its
// exponent out, and rounding is the same at every scale where the product
// is normal, so a product left unnormalised, p <- RN(p f) with f the
// divisor's fraction in [0.5, 1), keeps m = frexp(p) bit for bit. It is
// normalised again every kRenormalise steps (exactly), before it can fall
// to 2^-1022. A zero divisor multiplies by 1, which changes nothing, as
// the serial product skips it. A row with a subnormal, infinite or NaN
// divisor is given the serial product instead.
constexpr int kLanes = 8;
constexpr int kRenormalise = 512;

struct LaneProduct {
    double p = 0.5; // the mantissa 0.5 of the empty product, exponent 1
    std::int64_t exponent = 1;
    bool serial = false; // a divisor the fraction below does not cover
};

inline void TakeDivisor(LaneProduct& c, double e)
{
    const std::uint64_t magnitude = std::bit_cast<std::uint64_t>(e) & ~(std::uint64_t{1} << 63);
    const int field = static_cast<int>(magnitude >> 52);
    const bool zero = magnitude == 0;
    c.serial = c.serial || (field == 0 && !zero) || field == 0x7FF;
    const double f =
        zero ? 1.0 : std::bit_cast<double>((magnitude & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1022} << 52));
    c.exponent += zero ? 0 : field - 1022;
    c.p = c.p * f;
}

inline void Renormalise(LaneProduct& c)
{
    int t = 0;
    c.p = std::frexp(c.p, &t);
    c.exponent += t;
}

// DivisorsOf for rows r0 .. r0 + count - 1 (count <= kLanes) at rows[i].
void DivisorsOfRows(const FactorSolveKernels& kernels, const double* const* rows, int r0, int count,
                    DivisorScale* scales)
{
    static_assert(kLanes == kSolveRows);
    LaneProduct c[kLanes];
    // The divisors all the rows have, side by side (a whole group by the
    // vector kernels); then each row's own.
    for (int s0 = 0; s0 < r0; s0 += kRenormalise) {
        const int s1 = std::min(s0 + kRenormalise, r0);
        if (count == kLanes) {
            double p[kLanes];
            long long exponent[kLanes];
            for (int i = 0; i < kLanes; ++i) {
                p[i] = c[i].p;
                exponent[i] = c[i].exponent;
            }
            const unsigned serial = kernels.divisorProducts(rows, s0, s1, p, exponent);
            for (int i = 0; i < kLanes; ++i) {
                c[i].p = p[i];
                c[i].exponent = exponent[i];
                c[i].serial = c[i].serial || ((serial >> i) & 1u) != 0;
            }
        } else
            for (int i = 0; i < count; ++i)
                for (int s = s0; s < s1; ++s)
                    TakeDivisor(c[i], rows[i][s]);
        for (int i = 0; i < count; ++i)
            Renormalise(c[i]);
    }
    for (int i = 0; i < count; ++i) {
        for (int s = r0; s < r0 + i; ++s)
            TakeDivisor(c[i], rows[i][s]);
        Renormalise(c[i]);
        if (c[i].serial) {
            scales[i] = DivisorsOf(rows[i], r0 + i);
        } else {
            scales[i].mantissa = c[i].p;
            scales[i].exponent = c[i].exponent;
        }
    }
}

ReducedRow ScanWithDivisors(const double* row, int r, int n, double inputLargest, const DivisorScale& divisors)
{
    ReducedRow scan;
    bool nan = false;
    scan.largest = LargestMagnitude(row + r, n - r, nan);
    scan.nonFinite = nan || std::isinf(scan.largest);
    scan.growth = Rescaled(scan.largest, divisors.mantissa, divisors.exponent, inputLargest);
    scan.pivot = Rescaled(row[r], divisors.mantissa, divisors.exponent, inputLargest);
    scan.zeroPivot = row[r] == 0.0;
    return scan;
}

} // namespace

ReducedRow ScanReducedRow(const double* row, int r, int n, double inputLargest)
{
    return ScanWithDivisors(row, r, n, inputLargest, DivisorsOf(row, r));
}

void ScanReducedRows(const double* const* rows, int r0, int count, int n, const double* inputLargest, ReducedRow* scans)
{
    const FactorSolveKernels& kernels = ProcessFactorSolveKernels();
    for (int i0 = 0; i0 < count; i0 += kLanes) {
        const int m = std::min(kLanes, count - i0);
        DivisorScale divisors[kLanes];
        DivisorsOfRows(kernels, rows + i0, r0 + i0, m, divisors);
        for (int i = i0; i < i0 + m; ++i)
            scans[i] = ScanWithDivisors(rows[i], r0 + i, n, inputLargest[i], divisors[i - i0]);
    }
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
    const long groups = (n + kLanes - 1) / kLanes;
    ParallelFor(groups, parallel ? MaxThreads() : 1, 2, [&](long g) {
        const int r0 = static_cast<int>(g) * kLanes;
        const int count = std::min(kLanes, n - r0);
        const double* row[kLanes];
        double largest[kLanes];
        for (int i = 0; i < count; ++i) {
            row[i] = reduced.Row(r0 + i);
            largest[i] = rowLargest[static_cast<std::size_t>(origin[static_cast<std::size_t>(r0 + i)])];
        }
        ScanReducedRows(row, r0, count, n, largest, rows.data() + r0);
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
