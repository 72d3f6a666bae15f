// The elimination with pivot rows chosen by size: the blocked, vectorised,
// threaded path against its plain transcription, bit for bit (b carried
// through the kept divisors afterwards too), over every kernel set this
// processor runs, block sizes that cross many panel and base boundaries,
// and thread counts; on matrices made so that most steps exchange, that
// ties decide, that rows differ in scale by far more than the exponent
// range, and that hold zeros, infinities and NaNs. Then what the choice is
// for: the cases the method cannot solve.
#include "core/blocked_elimination.h"
#include "core/factorisation.h"
#include "core/kernel_registry.h"
#include "core/kernel_selection.h"
#include "core/pivoting.h"
#include "core/reference_elimination.h"
#include "core/right_hand_sides.h"
#include "tests/core/elimination_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

using elimination_checks::Int;
using elimination_checks::MatrixKind;
using elimination_checks::Rng;
using elimination_checks::SameValue;
using elimination_checks::TestBlockings;
using elimination_checks::TestNameOf;
using elimination_checks::ThreadCount;
using elimination_checks::Uniform;
using tarvex::EliminationBlocking;
using tarvex::EliminationKernels;
using tarvex::Matrix;
using tarvex::Pivoting;
using tarvex::Vector;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

const MatrixKind kGenerators[] = {
    {"dense", [](Rng& g, int, int, int) { return Uniform(g, -1, 1); }},
    // The largest element of every column is in the lowest rows: an
    // exchange at nearly every step.
    {"growing down", [](Rng& g, int r, int, int) { return (r + 1) * Uniform(g, 0.9, 1.0); }},
    // Few distinct values: exact ties between rows, which go to the lowest.
    {"ties", [](Rng& g, int, int, int) { return double(Int(g, -2, 2)); }},
    // Rows scaled by up to 2^+-600: the products of the divisors leave the
    // exponent range of a double.
    {"graded rows", [](Rng& g, int r, int, int) { return std::ldexp(Uniform(g, -1, 1), (r * 977) % 1200 - 600); }},
    {"any exponent",
     [](Rng& g, int, int, int) { return std::ldexp(Uniform(g, 1, 2) * (Int(g, 0, 1) ? 1 : -1), Int(g, -1074, 1023)); }},
    {"sparse", [](Rng& g, int, int, int) { return Uniform(g, 0, 1) < 0.8 ? 0.0 : Uniform(g, -4, 4); }},
    {"zero columns", [](Rng& g, int, int c, int) { return c % 5 == 2 ? 0.0 : Uniform(g, -1, 1); }},
    {"non-finite",
     [](Rng& g, int, int, int) {
         const double u = Uniform(g, 0, 1);
         return u < 0.005 ? kInf : u < 0.01 ? -kInf : u < 0.015 ? kNaN : Uniform(g, -1, 1);
     }},
    {"subnormal", [](Rng& g, int, int, int) { return std::ldexp(double(Int(g, -1000, 1000)), -1074 + Int(g, 0, 60)); }},
};

void Fill(const MatrixKind& gen, int n, std::uint64_t seed, Matrix& a, Vector& b)
{
    Rng g(seed);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c)
            a.SetAt(r, c, gen.element(g, r, c, n));
        b.SetAt(r, Uniform(g, -1, 1));
    }
}

::testing::AssertionResult SameUpper(const Matrix& expected, const Vector& expectedB, const Matrix& actual,
                                     const Vector& actualB)
{
    const int n = expected.m_rows;
    for (int r = 0; r < n; ++r) {
        if (!SameValue(actualB.GetAt(r), expectedB.GetAt(r)))
            return ::testing::AssertionFailure()
                   << "b(" << r << ") = " << actualB.GetAt(r) << ", expected " << expectedB.GetAt(r);
        for (int c = r; c < n; ++c)
            if (!SameValue(actual.GetAt(r, c), expected.GetAt(r, c)))
                return ::testing::AssertionFailure() << "u(" << r << ", " << c << ") = " << actual.GetAt(r, c)
                                                     << ", expected " << expected.GetAt(r, c);
    }
    return ::testing::AssertionSuccess();
}

const int kOrders[] = {0, 1, 2, 3, 5, 8, 13, 17, 31, 47, 65, 97, 130, 200};

} // namespace

class PartialPivotingKernels : public ::testing::TestWithParam<const EliminationKernels*> {};

INSTANTIATE_TEST_SUITE_P(Registry, PartialPivotingKernels, ::testing::ValuesIn(tarvex::RunnableKernelSets()),
                         [](const ::testing::TestParamInfo<const EliminationKernels*>& info) {
                             return TestNameOf(info.param);
                         });

TEST_P(PartialPivotingKernels, MatchesReferenceBitForBit)
{
    const EliminationKernels& k = *GetParam();
    const std::vector<EliminationBlocking> blockings = TestBlockings(k);
    int variant = 0;
    for (const MatrixKind& gen : kGenerators) {
        for (const int n : kOrders) {
            SCOPED_TRACE(std::string(gen.name) + ", n = " + std::to_string(n));
            Matrix a(n, n);
            Vector b(n);
            Fill(gen, n, 500u + static_cast<std::uint64_t>(n), a, b);
            Matrix expected(a);
            Vector expectedB(b);
            tarvex::ReferenceForwardEliminate(expected, expectedB, Pivoting::kPartial);
            const EliminationBlocking& blocking = blockings[std::size_t(variant % 5)];
            const int threads = std::vector<int>{1, 2, 3, 6}[std::size_t(variant % 4)];
            ++variant;
            ThreadCount count(threads);
            Matrix work(a);
            Vector rhs(b);
            tarvex::BlockedForwardEliminate(work, rhs, k, blocking, tarvex::BelowDiagonal::kZeros, nullptr,
                                            Pivoting::kPartial);
            ASSERT_TRUE(SameUpper(expected, expectedB, work, rhs))
                << k.name << ", panel " << blocking.panel << ", base " << blocking.base << ", " << threads
                << " threads";
            // The divisors kept below the diagonal move with their rows at
            // every exchange (in chunks of columns over the threads), so
            // that the steps carried to b afterwards give it the same.
            Matrix kept(a);
            Vector unused(n);
            tarvex::EliminationTrace trace;
            tarvex::BlockedForwardEliminate(kept, unused, k, blocking, tarvex::BelowDiagonal::kDivisors, &trace,
                                            Pivoting::kPartial);
            Matrix column(n, 1, b.m_data);
            tarvex::EliminateRightHandSides(kept, trace.exchangedWith, column);
            for (int r = 0; r < n; ++r)
                ASSERT_TRUE(SameValue(column.GetAt(r, 0), expectedB.GetAt(r)))
                    << "carried b(" << r << ") = " << column.GetAt(r, 0) << ", expected " << expectedB.GetAt(r) << ", "
                    << k.name << ", panel " << blocking.panel << ", " << threads << " threads";
        }
    }
}

// The next panel is factored during the trailing update with the set the
// trial has at the time; the trial may change the set before that panel's
// own update. Small panels and chunks: the trial runs over several panels.
TEST(PartialPivoting, MatchesReferenceWhileAKernelTrialRuns)
{
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        ThreadCount count(threads);
        const int n = 300;
        Matrix a(n, n);
        Vector b(n);
        Fill(kGenerators[0], n, 901u, a, b);
        Matrix expected(a);
        Vector expectedB(b);
        tarvex::ReferenceForwardEliminate(expected, expectedB, Pivoting::kPartial);
        const EliminationBlocking blocking{16, 4, 24, 40, 1};
        Matrix work(a);
        Vector rhs(b);
        tarvex::KernelChoice choice(tarvex::RunnableKernelSets());
        tarvex::KernelTrial trial(choice);
        tarvex::BlockedForwardEliminate(work, rhs, trial, blocking, tarvex::BelowDiagonal::kZeros, nullptr,
                                        Pivoting::kPartial);
        EXPECT_TRUE(SameUpper(expected, expectedB, work, rhs));
        EXPECT_TRUE(choice.Decided());
    }
}

TEST(PartialPivoting, SolutionMatchesReferenceWhateverTheThreadCount)
{
    for (const MatrixKind& gen : kGenerators) {
        for (const int n : {1, 2, 6, 33, 130, 260}) {
            SCOPED_TRACE(std::string(gen.name) + ", n = " + std::to_string(n));
            Matrix a(n, n);
            Vector b(n);
            Fill(gen, n, 77u + static_cast<std::uint64_t>(n), a, b);
            const Vector expected = tarvex::ReferenceComputeSolution(a, b, Pivoting::kPartial);
            for (const int threads : {1, 2, 6}) {
                ThreadCount count(threads);
                const tarvex::Factorisation f(a, Pivoting::kPartial);
                const Vector x = f.Solve(b);
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE(SameValue(x.GetAt(i), expected.GetAt(i)))
                        << "x(" << i << ") = " << x.GetAt(i) << ", expected " << expected.GetAt(i) << ", " << threads
                        << " threads";
            }
        }
    }
}

// The matrices meant to exchange at most steps do.
TEST(PartialPivoting, GrowingColumnsExchangeAtMostSteps)
{
    const int n = 130;
    Matrix a(n, n);
    Vector b(n);
    Fill(kGenerators[1], n, 3, a, b);
    tarvex::EliminationTrace trace;
    const tarvex::Factorisation f(a, Pivoting::kPartial, &trace);
    int exchanges = 0;
    for (int t = 0; t < n - 1; ++t)
        exchanges += trace.exchangedWith[std::size_t(t)] != t;
    EXPECT_GT(exchanges, (n - 1) / 2);
}

// Ties go to the lowest row; the choice is by the unscaled size, not by the
// element as the method's divided rows hold it.
TEST(PartialPivoting, ChoosesAsOnTheUnscaledMatrix)
{
    struct Case {
        const char* name;
        int n;
        std::vector<double> a;
        std::vector<int> exchanges;
    };
    const Case cases[] = {
        {"largest first row: no exchange", 2, {3, 1, 2, 1}, {0}},
        {"largest second row", 2, {1, 1, 3, 1}, {1}},
        {"three-way tie: the first row", 3, {2, 1, 0, -2, 3, 1, 2, 0, 5}, {0, 1}},
        // Rows 1 and 2 tie at step 0 (row 1 is taken); then row 2, divided
        // by 2 where row 1 was divided by 1, is the larger unscaled.
        {"tie below, then the scale decides", 3, {1, 0, 0, 2, 1, 0, 2, 0, 1}, {1, 2}},
        // Step 0 divides row 1 by 1e-8 and row 2 by 1: as the rows stand,
        // row 1's element in column 1 is near 1e8 and row 2's near 1; the
        // unscaled elimination has 1 - 1e-8 and 3 - 1, so row 2 is chosen.
        {"scaled by the divisors", 3, {1, 1, 0, 1e-8, 1, 0, 1, 3, 1}, {0, 2}},
        {"zero column: no exchange", 2, {0, 1, 0, 2}, {0}},
        {"NaN never chosen", 3, {kNaN, 1, 1, 1, 2, 1, 2, 1, 3}, {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix a(c.n, c.n, c.a.data());
        tarvex::EliminationTrace trace;
        const tarvex::Factorisation f(a, Pivoting::kPartial, &trace);
        EXPECT_EQ(trace.exchangedWith, c.exchanges);
        Matrix ref(a);
        Vector b(c.n);
        tarvex::ReferenceForwardEliminate(ref, b, Pivoting::kPartial);
        for (int r = 0; r < c.n; ++r)
            for (int k = r; k < c.n; ++k)
                EXPECT_TRUE(SameValue(f.Reduced().GetAt(r, k), ref.GetAt(r, k))) << r << ", " << k;
    }
}
