// The kept factors: a solve with them is bit for bit the method's solution,
// a solve with the transpose solves the transpose, and the backward error
// of a solution is had without overflow or underflow of its norms.
#include "core/elimination.h"
#include "core/factorisation.h"
#include "core/norms.h"
#include "core/reference_elimination.h"
#include "tests/core/elimination_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using elimination_checks::Rng;
using elimination_checks::SameValue;
using elimination_checks::ThreadCount;
using elimination_checks::Uniform;
using tarvex::Factorisation;
using tarvex::Matrix;
using tarvex::Pivoting;
using tarvex::Vector;

namespace {

// Random rows, with zeros on the diagonal of the first ones so that the
// method exchanges, and rows of very different scales.
void Fill(int n, std::uint64_t seed, Matrix& a, Vector& b)
{
    Rng g(seed);
    for (int r = 0; r < n; ++r) {
        const double scale = std::ldexp(1.0, (r * 37) % 60 - 30);
        for (int c = 0; c < n; ++c)
            a.SetAt(r, c, r == c && r < n / 3 ? 0.0 : scale * Uniform(g, -1, 1));
        b.SetAt(r, Uniform(g, -1, 1));
    }
}

} // namespace

TEST(Factorisation, SolveIsTheMethodsSolutionBitForBit)
{
    for (const int n : {0, 1, 2, 5, 40, 131, 300})
        for (const int threads : {1, 4}) {
            SCOPED_TRACE("n = " + std::to_string(n) + ", " + std::to_string(threads) + " threads");
            ThreadCount count(threads);
            Matrix a(n, n);
            Vector b(n);
            Fill(n, 11u + n, a, b);
            const Vector method = tarvex::ComputeSolution(a, b);
            const Vector partial = tarvex::ReferenceComputeSolution(a, b, Pivoting::kPartial);
            const Vector x = Factorisation(a).Solve(b);
            const Vector y = Factorisation(a, Pivoting::kPartial).Solve(b);
            for (int i = 0; i < n; ++i) {
                ASSERT_TRUE(SameValue(x.GetAt(i), method.GetAt(i))) << i;
                ASSERT_TRUE(SameValue(y.GetAt(i), partial.GetAt(i))) << i;
            }
        }
}

TEST(Factorisation, TransposedSolveSolvesTheTranspose)
{
    for (const Pivoting p : {Pivoting::kMethod, Pivoting::kPartial})
        for (const int n : {1, 2, 7, 64, 150}) {
            SCOPED_TRACE("n = " + std::to_string(n) + (p == Pivoting::kPartial ? ", partial" : ", method"));
            // Well conditioned: a large element in each row and column,
            // off the diagonal in the first rows, whose zero diagonal the
            // method exchanges.
            Matrix a(n, n);
            Vector c(n);
            Rng g(3u + n);
            for (int r = 0; r < n; ++r) {
                for (int k = 0; k < n; ++k)
                    a.SetAt(r, k, Uniform(g, -1, 1));
                c.SetAt(r, Uniform(g, -1, 1));
            }
            const int swapped = n / 3 / 2 * 2;
            for (int r = 0; r < n; ++r) {
                const int k = r < swapped ? r ^ 1 : r;
                a.SetAt(r, k, a.GetAt(r, k) + 2.0 * n);
                if (r < swapped)
                    a.SetAt(r, r, 0.0);
            }
            const Vector y = Factorisation(a, p).SolveTransposed(c);
            // A^T y - c, relative to |A^T| |y| + |c|, element by element.
            for (int j = 0; j < n; ++j) {
                double s = 0, size = std::fabs(c.GetAt(j));
                for (int i = 0; i < n; ++i) {
                    s += a.GetAt(i, j) * y.GetAt(i);
                    size += std::fabs(a.GetAt(i, j) * y.GetAt(i));
                }
                // The method's factors of this matrix grow more.
                EXPECT_LE(std::fabs(s - c.GetAt(j)), (p == Pivoting::kPartial ? 1e-12 : 1e-9) * size) << j;
            }
        }
}

// The estimate's solves spread groups of rows over the threads, each group
// waiting for those before it: at an order large enough for several
// threads, with exchanges, zero divisors and rows of very different scales,
// every thread count gives the bits of one thread; two vectors solved in
// one pass each get the bits they get alone.
TEST(Factorisation, EstimateSolvesAreTheSameOnEveryThreadCount)
{
    const int n = 1500;
    Matrix a(n, n);
    Vector b(n), c(n);
    Fill(n, 5u, a, b);
    for (int i = 0; i < n; ++i)
        c.SetAt(i, b.GetAt(n - 1 - i) * 3.0 - 1.0);
    for (int r = 0; r < n; r += 7)
        for (int c = 0; c < r; c += 3)
            a.SetAt(r, c, 0.0);
    for (const Pivoting p : {Pivoting::kMethod, Pivoting::kPartial}) {
        SCOPED_TRACE(p == Pivoting::kPartial ? "partial" : "method");
        const Factorisation f(a, p);
        Vector rough(n), roughC(n), transposed(n);
        {
            ThreadCount one(1);
            rough = f.SolveRoughly(b);
            roughC = f.SolveRoughly(c);
            transposed = f.SolveTransposed(b);
        }
        for (const int threads : {2, 3, 8, 15}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            ThreadCount count(threads);
            const Vector x = f.SolveRoughly(b);
            const Vector y = f.SolveTransposed(b);
            const auto [xb, xc] = f.SolveRoughly(b, c);
            for (int i = 0; i < n; ++i) {
                ASSERT_TRUE(SameValue(x.GetAt(i), rough.GetAt(i))) << i;
                ASSERT_TRUE(SameValue(y.GetAt(i), transposed.GetAt(i))) << i;
                ASSERT_TRUE(SameValue(xb.GetAt(i), rough.GetAt(i))) << i;
                ASSERT_TRUE(SameValue(xc.GetAt(i), roughC.GetAt(i))) << i;
            }
        }
    }
}

TEST(Factorisation, ZeroPivotIsUnusable)
{
    const double ones[] = {1, 1, 1, 1};
    EXPECT_TRUE(Factorisation(Matrix(2, 2, ones)).HasUnusablePivot());
    const double exchange[] = {0, 1, 1, 1};
    EXPECT_FALSE(Factorisation(Matrix(2, 2, exchange)).HasUnusablePivot());
}

TEST(BackwardError, NormsTakenApartNeitherOverflowNorUnderflow)
{
    const double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double r, a, x, b, expected;
    };
    const Case cases[] = {
        {"plain", 1, 2, 3, 4, 0.1},
        // 1e-10 1e300 / 1 1 with x = (1e10, 0): ||A|| ||x|| overflows.
        {"product overflows", 1e10, 1e300, 1e10, std::sqrt(2.0), 1e-300},
        {"product underflows", 1e-300, 1e-200, 1e-200, 0, 1e100},
        {"both far below", 1e-310, 1e-160, 1e-160, 1e-300, 1e-10},
        {"b dominates", 1, 1e-300, 1e-300, 2, 0.5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(tarvex::BackwardError(c.r, c.a, c.x, c.b) / c.expected, 1.0, 1e-12) << c.name;
    EXPECT_EQ(tarvex::BackwardError(0, 1, 1, 1), 0.0);
    EXPECT_EQ(tarvex::BackwardError(kInf, 1, 1, 1), kInf);
    EXPECT_TRUE(std::isnan(tarvex::BackwardError(1, std::nan(""), 1, 1)));
}
