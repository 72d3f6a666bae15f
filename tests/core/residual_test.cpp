/*
 * Checks the steps that measure how well a solution fits its system: the product A x, its
 * difference from the right-hand side, and the sum of squares of that difference. Expected values
 * are exact, without tolerances, because the order of the additions and their rounding are part of
 * what the product promises. Small cases worked by hand cover rounding, infinities, empty vectors
 * and mismatched sizes. The last test repeats a large product under several thread limits and
 * compares it with a plain loop.
 */
#include "core/residual.h"
#include "core/thread_pool.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using tarvex::Matrix;
using tarvex::Vector;

namespace {

// Lets a test tell 0.0 from -0.0, which == does not.
std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

Vector MakeVector(const std::vector<double>& values)
{
    Vector v(static_cast<int>(values.size()));
    for (int i = 0; i < v.m_count; ++i)
        v.SetAt(i, values[static_cast<std::size_t>(i)]);
    return v;
}

} // namespace

TEST(Residual, MultiplyByIdentity)
{
    // A new square Matrix is the identity. Later tests rely on this and set only the elements that
    // differ.
    const Vector p = tarvex::Multiply(Matrix(3, 3), MakeVector({2, -3, 0.5}));
    ASSERT_EQ(p.m_count, 3);
    EXPECT_EQ(p.GetAt(0), 2.0);
    EXPECT_EQ(p.GetAt(1), -3.0);
    EXPECT_EQ(p.GetAt(2), 0.5);
}

TEST(Residual, MultiplyAccumulatesInColumnOrder)
{
    Matrix a(3, 3);
    a.SetAt(0, 1, 1.0);
    a.SetAt(0, 2, 1.0);
    // (1e16 + 1) rounds to 1e16, so row 0 (1, 1, 1) gives 0, not 1.
    const Vector p = tarvex::Multiply(a, MakeVector({1e16, 1, -1e16}));
    // Adding 1e16 and -1e16 first would leave 1, so a reordered sum shows here.
    EXPECT_EQ(p.GetAt(0), 0.0);
}

TEST(Residual, MultiplyWithMismatchedDimensionsWritesTheMessage)
{
    // sizeof counts the terminating zero, hence the - 1; the 53 characters include the line breaks
    // at both ends.
    EXPECT_EQ(sizeof tarvex::kDimensionMessage - 1, 53u);
    testing::internal::CaptureStdout();
    const Vector p = tarvex::Multiply(Matrix(3, 3), MakeVector({1, 2}));
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n Error 1: different dimensions of Matrix and Stolb.\n");
    // On a mismatch the result takes the length of the vector, 2, not the 3 rows of the matrix,
    // and holds positive zeros.
    ASSERT_EQ(p.m_count, 2);
    EXPECT_EQ(Bits(p.GetAt(0)), Bits(0.0));
    EXPECT_EQ(Bits(p.GetAt(1)), Bits(0.0));
}

// The second operand is taken from the first: 5 - 2 = 3 and 1 - (-3) = 4, then 9 + 16 = 25. Empty
// vectors are valid and sum to +0.0.
TEST(Residual, SubtractAndSumOfSquares)
{
    const Vector d = tarvex::Subtract(MakeVector({5, 1}), MakeVector({2, -3}));
    EXPECT_EQ(d.GetAt(0), 3.0);
    EXPECT_EQ(d.GetAt(1), 4.0);
    EXPECT_EQ(tarvex::SumOfSquares(d), 25.0);
    EXPECT_EQ(tarvex::Subtract(Vector(0), Vector(0)).m_count, 0);
    EXPECT_EQ(Bits(tarvex::SumOfSquares(Vector(0))), Bits(0.0));
}

TEST(Residual, DiscrepancyOfTheOrderOneSystem)
{
    Matrix a(1, 1);
    a.SetAt(0, 0, 49.0);
    // The nearest double is 1 - 2^-53. The exact product 49 - 49 * 2^-53 lies about 0.77 of a step
    // below 49, where doubles are 2^-47 apart, so it rounds to 49 - 2^-47.
    const double x = 0.9999999999999999;
    const Vector ax = tarvex::Multiply(a, MakeVector({x}));
    EXPECT_EQ(ax.GetAt(0), 49.0 - std::ldexp(1.0, -47));
    const Vector r = tarvex::Subtract(ax, MakeVector({49}));
    EXPECT_EQ(r.GetAt(0), -std::ldexp(1.0, -47));
    EXPECT_EQ(tarvex::SumOfSquares(r), std::ldexp(1.0, -94));
}

// Zero elements must not be skipped as a shortcut: 0 times infinity is NaN, and row 1 has to show
// it.
TEST(Residual, InfinitiesSpreadThroughTheProduct)
{
    const double inf = std::numeric_limits<double>::infinity();
    Matrix a(2, 2); // identity: row 1 has 0 under the infinite element
    const Vector p = tarvex::Multiply(a, MakeVector({inf, 1}));
    EXPECT_EQ(p.GetAt(0), inf);
    EXPECT_TRUE(std::isnan(p.GetAt(1))); // inf * 0
    EXPECT_TRUE(std::isnan(tarvex::SumOfSquares(p)));
}

TEST(Residual, MultiplyKeepsColumnOrderOnEveryThreadCount)
{
    // Large enough to be spread over threads, rows not a multiple of four,
    // magnitudes mixed so that any other order of the sums shows.
    const int n = 1027;
    Matrix a(n, n);
    Vector v(n);
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int r = 0; r < n; ++r) {
        // The order of the two draws is up to the compiler, so values may differ between builds;
        // the expected sums use the same v and stay valid.
        v.SetAt(r, std::ldexp(unit(random), static_cast<int>(random() % 60)));
        for (int c = 0; c < n; ++c)
            a.SetAt(r, c, unit(random));
    }
    std::vector<double> expected(static_cast<std::size_t>(n));
    // The reference sums: one thread, columns from left to right, starting at 0.0.
    for (int r = 0; r < n; ++r) {
        double s = 0.0;
        for (int c = 0; c < n; ++c)
            s = s + v.GetAt(c) * a.GetAt(r, c);
        expected[static_cast<std::size_t>(r)] = s;
    }
    // The thread limit outlives this test, so it is kept here and put back at the end.
    const int saved = tarvex::MaxThreads();
    for (const int threads : {1, 2, 6}) {
        tarvex::SetMaxThreads(threads);
        const Vector p = tarvex::Multiply(a, v);
        for (int r = 0; r < n; ++r)
            ASSERT_EQ(Bits(p.GetAt(r)), Bits(expected[static_cast<std::size_t>(r)])) << "row " << r << ", " << threads
                                                                                      << " threads";
    }
    tarvex::SetMaxThreads(saved);
}
