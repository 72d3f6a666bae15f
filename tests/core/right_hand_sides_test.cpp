// Several right-hand sides against the plain method run once per column, bit
// for bit: the steps carried from one blocked elimination (every kernel set,
// block sizes small enough that exchanges cross many panel boundaries,
// several thread counts) and the whole ComputeSolution / ForwardEliminate on
// a block of columns.
#include "core/blocked_elimination.h"
#include "core/elimination.h"
#include "core/elimination_kernels.h"
#include "core/reference_elimination.h"
#include "core/right_hand_sides.h"
#include "core/thread_pool.h"
#include "tests/core/elimination_checks.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using elimination_checks::Int;
using elimination_checks::KernelSets;
using elimination_checks::Rng;
using elimination_checks::SameValue;
using elimination_checks::ThreadCount;
using elimination_checks::Uniform;
using tarvex::EliminationBlocking;
using tarvex::EliminationKernels;
using tarvex::Matrix;
using tarvex::Vector;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The kinds of system that reach every way a right-hand side can be taken:
// rows skipped at a zero divisor, exchanges (near and far, inside a panel
// and across panels), columns with nothing to exchange, non-finite values.
struct Kind {
    const char* name;
    std::function<double(Rng&, int row, int column, int n)> element;
};

const Kind kKinds[] = {
    {"dense", [](Rng& g, int, int, int) { return Uniform(g, -1, 1); }},
    {"small integers", [](Rng& g, int, int, int) { return double(Int(g, -2, 2)); }},
    {"sparse", [](Rng& g, int, int, int) { return Int(g, 0, 6) == 0 ? Uniform(g, -4, 4) : 0.0; }},
    // A staircase: column c is zero down to row n - 1 - c, so every early
    // pivot is exchanged with a row far below it, in a later panel.
    {"staircase", [](Rng& g, int r, int c, int n) {
         if (c % 5 == 2)
             return 0.0; // nothing to exchange: a singular column
         if (r < n - 1 - c)
             return Int(g, 0, 1) ? 0.0 : -0.0;
         return Uniform(g, -1, 1);
     }},
    // A permutation: an exchange at nearly every step.
    {"permutation", [](Rng&, int r, int c, int n) { return c == (r * 7 + 3) % n ? 1.0 + r : 0.0; }},
    {"non-finite", [](Rng& g, int, int, int) {
         const int k = Int(g, 0, 150);
         return k == 0 ? kInf : k == 1 ? -kInf : k == 2 ? kNaN : Uniform(g, -1, 1);
     }},
    {"any exponent", [](Rng& g, int, int, int) { return std::ldexp(Uniform(g, -2, 2), Int(g, -1074, 1023)); }},
};

void FillMatrix(const Kind& kind, Rng& g, Matrix& a)
{
    for (int r = 0; r < a.m_rows; ++r)
        for (int c = 0; c < a.m_columns; ++c)
            a.SetAt(r, c, kind.element(g, r, c, a.m_rows));
}

// Right-hand sides of the same kind, with one column of zeros.
Matrix Columns(const Kind& kind, Rng& g, int n, int k)
{
    Matrix b(n, k);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < k; ++c)
            b.SetAt(r, c, c == 1 ? 0.0 : kind.element(g, r, c, n));
    return b;
}

Vector Column(const Matrix& b, int c)
{
    Vector v(b.m_rows);
    for (int r = 0; r < b.m_rows; ++r)
        v.SetAt(r, b.GetAt(r, c));
    return v;
}

::testing::AssertionResult SameColumn(const Vector& expected, const Matrix& actual, int c)
{
    for (int r = 0; r < expected.m_count; ++r)
        if (!SameValue(actual.GetAt(r, c), expected.GetAt(r)))
            return ::testing::AssertionFailure() << "column " << c << ", row " << r << ": " << actual.GetAt(r, c)
                                                 << ", expected " << expected.GetAt(r);
    return ::testing::AssertionSuccess();
}

} // namespace

// The steps carried from one elimination with its divisors kept give each
// column what the plain method gives it alone, whatever the panel and tile
// boundaries, kernels and threads.
TEST(RightHandSides, CarriedStepsMatchThePlainMethodPerColumn)
{
    for (const Kind& kind : kKinds) {
        for (const int n : {0, 1, 2, 3, 5, 8, 17, 33, 130, 261}) {
            SCOPED_TRACE(std::string(kind.name) + ", n = " + std::to_string(n));
            Rng g(500u + static_cast<std::uint64_t>(n));
            Matrix a(n, n);
            FillMatrix(kind, g, a);
            const int k = 3;
            const Matrix b = Columns(kind, g, n, k);
            std::vector<Vector> expected;
            for (int c = 0; c < k; ++c) {
                Matrix work(a);
                expected.push_back(Column(b, c));
                tarvex::ReferenceForwardEliminate(work, expected.back());
            }
            int variant = 0;
            // Each kernel set with one of the block sizes, in turn.
            for (const EliminationKernels* kernels : KernelSets()) {
                const int mr = kernels->tileRows, nr = kernels->tileColumns;
                const std::vector<EliminationBlocking> blockings{
                    {1, 1, mr, nr, 1}, {5, 2, 2 * mr, 2 * nr, 1}, {40, 7, mr, 3 * nr, 1}, tarvex::CachedBlocking()};
                {
                    const EliminationBlocking& blocking = blockings[std::size_t(variant % 4)];
                    const int threads = std::vector<int>{1, 3, 6}[std::size_t(variant++ % 3)];
                    SCOPED_TRACE(std::string(kernels->name) + ", panel " + std::to_string(blocking.panel) + ", " +
                                 std::to_string(threads) + " threads");
                    ThreadCount count(threads);
                    Matrix work(a);
                    Vector unused(n);
                    tarvex::EliminationTrace trace;
                    tarvex::BlockedForwardEliminate(work, unused, *kernels, blocking, tarvex::BelowDiagonal::kDivisors,
                                                    &trace);
                    Matrix columns(b);
                    tarvex::EliminateRightHandSides(work, trace.exchangedWith, columns);
                    for (int c = 0; c < k; ++c)
                        ASSERT_TRUE(SameColumn(expected[std::size_t(c)], columns, c)) << "column " << c;
                }
            }
        }
    }
}

// The public routines: ForwardEliminate on a block of columns leaves a as the
// vector version does, and ComputeSolution gives each column the solution
// the plain method gives it alone, also past the library's own panel size.
TEST(RightHandSides, SolutionsMatchThePlainMethodPerColumn)
{
    for (const Kind& kind : kKinds) {
        for (const int n : {0, 1, 2, 9, 300}) {
            for (const int k : {0, 1, 2, 11}) {
                SCOPED_TRACE(std::string(kind.name) + ", n = " + std::to_string(n) + ", k = " + std::to_string(k));
                Rng g(900u + static_cast<std::uint64_t>(n * 16 + k));
                Matrix a(n, n);
                FillMatrix(kind, g, a);
                const Matrix b = Columns(kind, g, n, k);
                const Matrix aBefore(a), bBefore(b);
                tarvex::EliminationSummary alone;
                tarvex::ComputeSolution(a, Vector(n), nullptr, &alone);
                for (const int threads : {1, 4}) {
                    SCOPED_TRACE(std::to_string(threads) + " threads");
                    ThreadCount count(threads);
                    tarvex::EliminationSummary summary;
                    const Matrix x = tarvex::ComputeSolution(a, b, nullptr, &summary);
                    ASSERT_EQ(x.m_rows, n);
                    ASSERT_EQ(x.m_columns, k);
                    for (int c = 0; c < k; ++c)
                        ASSERT_TRUE(SameColumn(tarvex::ReferenceComputeSolution(a, Column(b, c)), x, c))
                            << "column " << c;
                    // What the elimination met does not depend on the right-hand sides.
                    EXPECT_EQ(summary.exchanges, alone.exchanges);
                    EXPECT_EQ(summary.firstZeroPivot, alone.firstZeroPivot);
                    EXPECT_EQ(summary.smallestPivotStep, alone.smallestPivotStep);
                    EXPECT_TRUE(SameValue(summary.smallestPivot, alone.smallestPivot));
                    EXPECT_EQ(summary.firstNonFiniteRow, alone.firstNonFiniteRow);
                }
                for (int r = 0; r < n; ++r) {
                    for (int c = 0; c < n; ++c)
                        ASSERT_TRUE(SameValue(a.GetAt(r, c), aBefore.GetAt(r, c)));
                    for (int c = 0; c < k; ++c)
                        ASSERT_TRUE(SameValue(b.GetAt(r, c), bBefore.GetAt(r, c)));
                }

                Matrix eliminated(a), columns(b);
                tarvex::ForwardEliminate(eliminated, columns);
                Matrix single(a);
                Vector first = k > 0 ? Column(b, 0) : Vector(n);
                tarvex::ForwardEliminate(single, first);
                for (int r = 0; r < n; ++r)
                    for (int c = 0; c < n; ++c)
                        ASSERT_TRUE(SameValue(eliminated.GetAt(r, c), single.GetAt(r, c))) << r << ", " << c;
                if (k > 0) {
                    ASSERT_TRUE(SameColumn(first, columns, 0));
                }
            }
        }
    }
}

// The worked example with an exchange, two columns: b = (2, 3) and its
// negative. The method gives x = (1, 2) and (-1, -2).
TEST(RightHandSides, ZeroPivotExampleForTwoColumns)
{
    Matrix a(2, 2);
    a.SetAt(0, 0, 0.0);
    a.SetAt(0, 1, 1.0);
    a.SetAt(1, 0, 1.0);
    a.SetAt(1, 1, 1.0);
    Matrix b(2, 2);
    b.SetAt(0, 0, 2.0);
    b.SetAt(0, 1, -2.0);
    b.SetAt(1, 0, 3.0);
    b.SetAt(1, 1, -3.0);
    const Matrix x = tarvex::ComputeSolution(a, b);
    EXPECT_EQ(x.GetAt(0, 0), 1.0);
    EXPECT_EQ(x.GetAt(1, 0), 2.0);
    EXPECT_EQ(x.GetAt(0, 1), -1.0);
    EXPECT_EQ(x.GetAt(1, 1), -2.0);
}
