// The summary of an elimination read off its result, and the scaled norms
// that judge a solution: against hand-worked systems, and unchanged by the
// number of threads; asking for a summary changes no bit of x.
#include "core/condition_estimate.h"
#include "core/elimination.h"
#include "core/elimination_summary.h"
#include "core/norms.h"
#include "core/thread_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

using tarvex::EliminationSummary;
using tarvex::Matrix;
using tarvex::Vector;

namespace {

const double kInf = std::numeric_limits<double>::infinity();

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

Matrix Square(int n, const std::vector<double>& elements)
{
    Matrix a(n, n);
    for (int i = 0; i < n * n; ++i)
        a.m_data[i] = elements[static_cast<std::size_t>(i)];
    return a;
}

EliminationSummary Summary(const Matrix& a)
{
    EliminationSummary summary;
    tarvex::ComputeSolution(a, Vector(a.m_rows), nullptr, &summary);
    return summary;
}

struct SummaryCase {
    const char* name;
    int n;
    std::vector<double> a;
    int exchanges;
    int zeroPivots;
    int firstZeroPivot;
    double smallestPivot;
    int smallestPivotStep;
    double growth;
};

// clang-format off
const SummaryCase kSummaryCases[] = {
    {"OrderZero",         0, {},                       0, 0, -1, 0,     -1, 0},
    {"ZeroOfOrderOne",    1, {0},                      0, 1,  0, 0,      0, 0},
    {"Identity",          3, {1,0,0, 0,1,0, 0,0,1},   0, 0, -1, 1,      0, 1},
    // A zero pivot with a row below to exchange with: both pivots are the
    // largest elements of their rows of A (4, and 2 of the row 0 2).
    {"Exchanged",         2, {0,2, 4,1},               1, 0, -1, 1,      0, 1},
    // 1 1 / 1 1: after one step the last pivot is 1/1 - 1/1 = 0.
    {"SingularLast",      2, {1,1, 1,1},               0, 1,  1, 0,      1, 1},
    // Column 1 holds zeros only: nothing to exchange with, the zero stays
    // (and row 2, whose divisor is 0, is left as it is).
    {"SingularFirst",     2, {0,1, 0,1},               0, 1,  0, 0,      0, 1},
    // The pivot 1e-20 is kept: row 2 becomes 1 - 1e20 in the last column.
    {"TinyPivot",         2, {1e-20,1, 1,1},           0, 0, -1, 1e-20,  0, 1e20},
};
// clang-format on

TEST(EliminationSummary, TellsWhatTheEliminationMet)
{
    for (const SummaryCase& c : kSummaryCases) {
        SCOPED_TRACE(c.name);
        const EliminationSummary s = Summary(Square(c.n, c.a));
        EXPECT_EQ(s.order, c.n);
        EXPECT_EQ(s.exchanges, c.exchanges);
        EXPECT_EQ(s.zeroPivots, c.zeroPivots);
        EXPECT_EQ(s.firstZeroPivot, c.firstZeroPivot);
        EXPECT_EQ(s.smallestPivot, c.smallestPivot);
        EXPECT_EQ(s.smallestPivotStep, c.smallestPivotStep);
        EXPECT_DOUBLE_EQ(s.Growth(), c.growth);
        EXPECT_EQ(s.firstNonFiniteRow, -1);
    }
}

// Growth and smallest pivot do not change when A, or one row of it, is
// scaled (by powers of two, exact, and by 1000 or 0.001, rounded), and
// Wilkinson's matrix shows its growth of 2^(n - 1) with pivots of 1.
TEST(EliminationSummary, GrowthAndPivotDoNotChangeWithScaling)
{
    const int n = 40;
    std::mt19937_64 random(3);
    Matrix a(n, n);
    for (int i = 0; i < n * n; ++i)
        a.m_data[i] = std::uniform_real_distribution<double>(-1, 1)(random);
    const EliminationSummary plain = Summary(a);
    EXPECT_GT(plain.Growth(), 1.0);
    struct Scaling {
        const char* name;
        double factor;
        int row; // -1: every row
    };
    const Scaling scalings[] = {
        {"all by 2^40", 0x1p40, -1},    {"all by 2^-600", 0x1p-600, -1}, {"row 0 by 2^300", 0x1p300, 0},
        {"row 7 by 2^-30", 0x1p-30, 7}, {"all by 1000", 1000.0, -1},     {"all by 0.001", 0.001, -1},
        {"row 3 by 1e20", 1e20, 3},
    };
    for (const Scaling& c : scalings) {
        SCOPED_TRACE(c.name);
        Matrix scaled(a);
        for (int r = 0; r < n; ++r)
            for (int k = 0; k < n; ++k)
                if (c.row < 0 || c.row == r)
                    scaled.SetAt(r, k, a.GetAt(r, k) * c.factor);
        const EliminationSummary s = Summary(scaled);
        const bool exact = std::frexp(c.factor, &std::array<int, 1>{}[0]) == 0.5;
        const double tolerance = exact ? 0.0 : 1e-10;
        EXPECT_NEAR(s.Growth() / plain.Growth(), 1.0, tolerance);
        EXPECT_NEAR(s.smallestPivot / plain.smallestPivot, 1.0, tolerance);
        EXPECT_EQ(s.smallestPivotStep, plain.smallestPivotStep);
    }

    Matrix w(n, n);
    for (int r = 0; r < n; ++r)
        for (int k = 0; k < n; ++k)
            w.SetAt(r, k, r == k || k == n - 1 ? 1.0 : k < r ? -1.0 : 0.0);
    const EliminationSummary growth = Summary(w);
    EXPECT_EQ(growth.Growth(), std::ldexp(1.0, n - 1));
    EXPECT_EQ(growth.smallestPivot, 1.0);
}

// Values that outgrow the double range in the elimination: the last element
// becomes 1 / 1 - 1e10 / 1e-300, -infinity.
TEST(EliminationSummary, FindsTheFirstRowBeyondTheDoubleRange)
{
    const EliminationSummary s = Summary(Square(2, {1e-300, 1e10, 1, 1}));
    EXPECT_EQ(s.firstNonFiniteRow, 1);
    EXPECT_EQ(s.largestReduced, kInf);
    EXPECT_EQ(s.largestInput, 1e10);
}

// A system large enough for the blocked, threaded paths, with exact zeros
// that force exchanges and one column of zeros: x has the same bits with
// and without a summary, and the summary is the same on one thread as on
// all of them.
TEST(EliminationSummary, ChangesNoBitAndDoesNotDependOnThreads)
{
    const int n = 300;
    std::mt19937_64 random(7);
    Matrix a(n, n);
    Vector b(n);
    for (int i = 0; i < n * n; ++i)
        a.m_data[i] = std::uniform_real_distribution<double>(-1, 1)(random);
    for (int i = 0; i < n; ++i) {
        b.m_data[i] = i;
        a.SetAt(i, 200, 0.0); // nothing to exchange at step 201
        if (i % 37 == 0)
            a.SetAt(i, i, 0.0);
    }
    const Vector plain = tarvex::ComputeSolution(a, b);
    EliminationSummary many;
    const Vector summarised = tarvex::ComputeSolution(a, b, nullptr, &many);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(plain.m_data[i]), std::bit_cast<std::uint64_t>(summarised.m_data[i]))
            << i;
    tarvex::SetMaxThreads(1);
    EliminationSummary one;
    tarvex::ComputeSolution(a, b, nullptr, &one);
    const tarvex::Magnitudes oneNorms = tarvex::MeasureMatrix(a);
    tarvex::SetMaxThreads(0);
    const tarvex::Magnitudes manyNorms = tarvex::MeasureMatrix(a);

    EXPECT_EQ(many.firstZeroPivot, 200);
    EXPECT_GT(many.exchanges, 0);
    EXPECT_EQ(one.exchanges, many.exchanges);
    EXPECT_EQ(one.zeroPivots, many.zeroPivots);
    EXPECT_EQ(one.smallestPivot, many.smallestPivot);
    EXPECT_EQ(one.smallestPivotStep, many.smallestPivotStep);
    EXPECT_EQ(one.largestReduced, many.largestReduced);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(oneNorms.norm), std::bit_cast<std::uint64_t>(manyNorms.norm));
}

struct NormCase {
    const char* name;
    std::vector<double> v;
    double largest;
    double norm;
    long firstNonFinite;
};

// clang-format off
const NormCase kNormCases[] = {
    {"Empty",     {},                  0,      0,             -1},
    {"ThreeFour", {3, -4},             4,      5,             -1},
    // Squares beyond the double range, or below it, are scaled away.
    {"Huge",      {3e200, 4e200},      4e200,  5e200,         -1},
    {"Tiny",      {3e-200, -4e-200},   4e-200, 5e-200,        -1},
    // Below the smallest normal double: a residual of an accurate x whose
    // b is near 1e-300. (Its scale, 2^1050, would overflow.)
    {"Subnormal", {3e-320, -4e-320},   4e-320, 5e-320,        -1},
    {"Infinity",  {1, -kInf, 2},       kInf,   kInf,           1},
};
// clang-format on

TEST(Norms, ScaledTwoNormAndFirstNonFinite)
{
    for (const NormCase& c : kNormCases) {
        SCOPED_TRACE(c.name);
        Vector v(static_cast<int>(c.v.size()));
        for (std::size_t i = 0; i < c.v.size(); ++i)
            v.m_data[i] = c.v[i];
        const tarvex::Magnitudes m = tarvex::MeasureVector(v);
        EXPECT_EQ(m.largest, c.largest);
        EXPECT_DOUBLE_EQ(m.norm, c.norm);
        EXPECT_EQ(m.firstNonFinite, c.firstNonFinite);
    }
    // A matrix: the Frobenius norm, and the row-major index of its first
    // infinity or NaN.
    const tarvex::Magnitudes m = tarvex::MeasureMatrix(Square(2, {1e300, 1e300, 1e300, 1e300}));
    EXPECT_DOUBLE_EQ(m.norm, 2e300);
    // Rows summed at scales of their own, then brought together.
    EXPECT_DOUBLE_EQ(tarvex::MeasureMatrix(Square(2, {3, 4, 1e-150, 0})).norm, 5);
    EXPECT_DOUBLE_EQ(tarvex::MeasureMatrix(Square(2, {3e-200, 0, 0, 4e-200})).norm, 5e-200);
    EXPECT_DOUBLE_EQ(tarvex::MeasureMatrix(Square(2, {3e-320, 0, 0, 4e-320})).norm, 5e-320);
    // A row of zeros beside tiny rows adds nothing (not 0 times an overflowed scale).
    EXPECT_DOUBLE_EQ(tarvex::MeasureMatrix(Square(2, {3e-200, 4e-200, 0, 0})).norm, 5e-200);
    EXPECT_DOUBLE_EQ(tarvex::MeasureMatrix(Square(2, {3e150, 0, 4e150, 1})).norm, 5e150);
    EXPECT_EQ(tarvex::MeasureMatrix(Square(2, {1, 2, std::nan(""), 4})).firstNonFinite, 2);
    EXPECT_TRUE(std::isnan(tarvex::MeasureMatrix(Square(2, {1, 2, std::nan(""), 4})).norm));
}

// Rows measured one by one and combined, and a summary from its rows'
// scans, as a program holding the matrix in pieces forms them: the whole
// matrix's to the bit, rows of very different scales and non-finite ones
// included.
TEST(EliminationSummary, PiecesGiveTheWholeMatrixResult)
{
    const std::vector<std::vector<double>> matrices = {
        {3, 4, 1e-150, 0}, {3e150, 0, 4e150, 1}, {1, 2, std::nan(""), 4}, {0, 1e300, -kInf, 2}, {1e-300, 2e-300, 0, 0},
    };
    for (std::size_t m = 0; m < matrices.size(); ++m) {
        SCOPED_TRACE(m);
        const Matrix a = Square(2, matrices[m]);
        std::vector<tarvex::RowMagnitudes> rows;
        for (int r = 0; r < 2; ++r)
            rows.push_back(tarvex::MeasureRow(a.Row(r), 2));
        const tarvex::Magnitudes whole = tarvex::MeasureMatrix(a);
        const tarvex::Magnitudes pieces = tarvex::CombineRows(rows, 2);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(pieces.norm), std::bit_cast<std::uint64_t>(whole.norm));
        EXPECT_EQ(pieces.largest, whole.largest);
        EXPECT_EQ(pieces.firstNonFinite, whole.firstNonFinite);

        // The matrix itself stands for a reduced one: its element left of
        // the diagonal a divisor, its rows exchanged at step 0.
        tarvex::EliminationTrace trace;
        trace.exchangedWith = {1};
        const Matrix& reduced = a;
        const std::vector<double> rowLargest = tarvex::RowLargest(a);
        const EliminationSummary summary = tarvex::SummarizeElimination(reduced, trace, whole, rowLargest);
        const std::vector<int> origin = tarvex::RowOrigins(trace, 2);
        std::vector<tarvex::ReducedRow> scans;
        for (int r = 0; r < 2; ++r)
            scans.push_back(tarvex::ScanReducedRow(reduced.Row(r), r, 2, rowLargest[origin[r]]));
        const EliminationSummary fromRows = tarvex::SummarizeReducedRows(scans, trace, whole);
        EXPECT_EQ(fromRows.exchanges, summary.exchanges);
        EXPECT_EQ(fromRows.zeroPivots, summary.zeroPivots);
        EXPECT_EQ(fromRows.firstZeroPivot, summary.firstZeroPivot);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(fromRows.smallestPivot),
                  std::bit_cast<std::uint64_t>(summary.smallestPivot));
        EXPECT_EQ(fromRows.smallestPivotStep, summary.smallestPivotStep);
        EXPECT_EQ(fromRows.firstNonFiniteRow, summary.firstNonFiniteRow);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(fromRows.largestReduced),
                  std::bit_cast<std::uint64_t>(summary.largestReduced));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(fromRows.growth), std::bit_cast<std::uint64_t>(summary.growth));
    }
}

} // namespace

namespace {

struct RowMix {
    const char* name;
    std::vector<double> specials; // some divisors become these
    double scale;                 // the divisors' size
};

// clang-format off
const RowMix kRowMixes[] = {
    {"Ordinary",   {},                               1.0},
    // The product falls by up to 2 a step: long rows are renormalised.
    {"Small",      {},                               0.51},
    {"Large",      {},                               1e200},
    {"Zeros",      {0.0, -0.0},                      1.0},
    {"Subnormal",  {4.9e-324, -3e-310},              1.0},
    {"NotFinite",  {kInf, -kInf, std::nan("")},      1.0},
};
// clang-format on

} // namespace

// Several rows' scans side by side are each row's own scan to the bit, for
// groups cut short and long rows, whatever their divisors.
TEST(EliminationSummary, RowsScannedTogetherMatchEachRowAlone)
{
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> unit(0.5, 1.0);
    for (const RowMix& mix : kRowMixes)
        for (const int n : {1, 5, 9, 17, 40, 1300}) {
            SCOPED_TRACE(std::string(mix.name) + " n " + std::to_string(n));
            Matrix reduced(n, n);
            for (long i = 0; i < static_cast<long>(n) * n; ++i) {
                double e = (random() % 2 == 0 ? 1.0 : -1.0) * unit(random) * mix.scale;
                if (!mix.specials.empty() && random() % 7 == 0)
                    e = mix.specials[random() % mix.specials.size()];
                reduced.m_data[i] = e;
            }
            std::vector<double> largest(static_cast<std::size_t>(n));
            std::vector<const double*> rows(static_cast<std::size_t>(n));
            for (int r = 0; r < n; ++r) {
                largest[static_cast<std::size_t>(r)] = 1.0 + r;
                rows[static_cast<std::size_t>(r)] = reduced.Row(r);
            }
            for (const int first : {0, n / 3, n - 1}) {
                const int count = std::min(n - first, 11);
                std::vector<tarvex::ReducedRow> scans(static_cast<std::size_t>(count));
                tarvex::ScanReducedRows(rows.data() + first, first, count, n, largest.data() + first, scans.data());
                for (int i = 0; i < count; ++i) {
                    const int r = first + i;
                    const tarvex::ReducedRow alone =
                        tarvex::ScanReducedRow(reduced.Row(r), r, n, largest[static_cast<std::size_t>(r)]);
                    const tarvex::ReducedRow& together = scans[static_cast<std::size_t>(i)];
                    ASSERT_EQ(Bits(together.growth), Bits(alone.growth)) << r;
                    ASSERT_EQ(Bits(together.pivot), Bits(alone.pivot)) << r;
                    ASSERT_EQ(Bits(together.largest), Bits(alone.largest)) << r;
                    ASSERT_EQ(together.nonFinite, alone.nonFinite) << r;
                    ASSERT_EQ(together.zeroPivot, alone.zeroPivot) << r;
                }
            }
        }
}

// What a run measures of A before its elimination, in one pass or two, is
// what the three measures give one by one, on one thread and on several:
// rows that cannot be scaled (zeros, an infinity, a NaN) make the scaled
// norm 0, and rows of very different sizes are scaled each by its own.
TEST(EliminationSummary, MeasuresForTheEstimateAreThoseTakenApart)
{
    struct Case {
        const char* name;
        int n;
        double special; // put at (n / 2, n / 3); 1 for none
        int binades;    // the rows' sizes spread over 2^-binades/2 .. 2^binades/2
    };
    const Case cases[] = {
        {"Small", 7, 1.0, 300},
        {"Large", 701, 1.0, 300},
        {"ZeroRow", 600, 0.0, 300},
        {"Infinity", 600, kInf, 300},
        {"NaN", 600, std::nan(""), 300},
        {"OrderZero", 0, 1.0, 300},
        // Rows whose squares would overflow or underflow: summed scaled.
        {"FarFromOne", 603, 1.0, 1800},
        // A row whose largest element is subnormal: scaled in two steps.
        {"SubnormalRow", 600, 1e-310, 300},
    };
    std::mt19937_64 random(23);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix a(c.n, c.n);
        for (int r = 0; r < c.n; ++r)
            for (int j = 0; j < c.n; ++j)
                a.SetAt(r, j, unit(random) * std::ldexp(1.0, (r * 37) % c.binades - c.binades / 2));
        if (c.n > 0 && c.special != 1.0) {
            if (c.special == 0.0 || c.special == 1e-310)
                for (int j = 0; j < c.n; ++j)
                    a.SetAt(c.n / 2, j, c.special * unit(random));
            else
                a.SetAt(c.n / 2, c.n / 3, c.special);
        }
        const tarvex::Magnitudes size = tarvex::MeasureMatrix(a);
        const std::vector<double> rows = tarvex::RowLargest(a);
        const double norm = tarvex::ScaledOneNorm(a, rows);
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            const int saved = tarvex::MaxThreads();
            tarvex::SetMaxThreads(threads);
            const tarvex::MatrixMeasures m = tarvex::MeasureForEstimate(a);
            tarvex::SetMaxThreads(saved);
            EXPECT_EQ(Bits(m.scaledNorm), Bits(norm));
            EXPECT_EQ(Bits(m.size.norm), Bits(size.norm));
            EXPECT_EQ(m.size.largest, size.largest);
            EXPECT_EQ(m.size.firstNonFinite, size.firstNonFinite);
            ASSERT_EQ(m.rowLargest.size(), rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i)
                ASSERT_EQ(Bits(m.rowLargest[i]), Bits(rows[i])) << i;
        }
    }
}
