// The blocked, vectorised, threaded elimination against the plain reference,
// bit for bit: every kernel set this processor runs, block sizes small enough
// that small orders cross many panel and tile boundaries, 1 to several
// threads, and matrices made to reach every path (exchanges, skipped rows,
// singular columns, non-finite values, both ends of the exponent range).
#include "core/blocked_elimination.h"
#include "core/elimination.h"
#include "core/elimination_kernels.h"
#include "core/kernel_registry.h"
#include "core/quotient_range.h"
#include "core/reference_elimination.h"
#include "core/thread_pool.h"
#include "tests/core/elimination_checks.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using elimination_checks::Bits;
using elimination_checks::Int;
using elimination_checks::KernelSets;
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
using tarvex::Vector;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kNaNWithPayload = std::bit_cast<double>(std::uint64_t{0x7FF8000000012345});

// ---------------------------------------------------------------------------
// Matrices

bool Chance(Rng& g, double p) { return Uniform(g, 0, 1) < p; }
double Signed(Rng& g, double v) { return Chance(g, 0.5) ? -v : v; }

// A value 2^k (1 + f) with random f and sign.
double Scaled(Rng& g, int k) { return Signed(g, std::ldexp(Uniform(g, 1, 2), k)); }

const MatrixKind kGenerators[] = {
    {"dense", [](Rng& g, int, int, int) { return Uniform(g, -1, 1); }},
    // Exact cancellations: zero pivots and rows skipped in later steps.
    {"small integers", [](Rng& g, int, int, int) { return double(Int(g, -2, 2)); }},
    {"sparse", [](Rng& g, int, int, int) { return Chance(g, 0.85) ? 0.0 : Uniform(g, -4, 4); }},
    // Every pivot of the first columns is zero and the exchange is found far
    // below, across panels; some columns have nothing to exchange at all.
    {"zero columns",
     [](Rng& g, int r, int c, int n) {
         if (c % 7 == 3)
             return 0.0;
         if (c < n / 2 && r < n - 1 - c)
             return Chance(g, 0.5) ? 0.0 : -0.0;
         return Uniform(g, -1, 1);
     }},
    {"repeated rows", [](Rng&, int r, int c, int) { return double((r % 3 + 1) * (c + 1) % 5) - 2.0; }},
    {"non-finite",
     [](Rng& g, int, int, int) {
         if (Chance(g, 0.01))
             return std::vector<double>{kInf, -kInf, kNaN, kNaNWithPayload}[std::size_t(Int(g, 0, 3))];
         return Uniform(g, -1, 1);
     }},
    {"near overflow", [](Rng& g, int, int, int) { return Scaled(g, Int(g, 1000, 1023)); }},
    {"near underflow",
     [](Rng& g, int, int, int) {
         return Chance(g, 0.2) ? Signed(g, std::ldexp(double(Int(g, 1, 1 << 20)), -1074)) : Scaled(g, Int(g, -1022, -960));
     }},
    {"any exponent", [](Rng& g, int, int, int) { return Scaled(g, Int(g, -1074, 1023)); }},
    // Rows of divisors and products at the edges of the fast quotient's range.
    {"fast range edges",
     [](Rng& g, int r, int, int) {
         static const int edges[] = {-1022, -969, -968, -869, -868, -867, -101, -100, -99, 0, 1020, 1021, 1022, 1023};
         return Scaled(g, edges[(r + Int(g, 0, 1)) % 14]) * (Chance(g, 0.05) ? 0.0 : 1.0);
     }},
    // Rows at multiples of the test panels (5, 12, 40) are twice the first
    // row up to their own column: its step clears them there exactly, so
    // their pivot is zero only after the panel before theirs, and the
    // factoring of their panel ahead of time must find the exchange too.
    {"panel boundaries",
     [](Rng& g, int r, int c, int) {
         const auto first = [](int column) { return std::ldexp(1.0 + (column * 37 % 64) / 64.0, column % 5 - 2); };
         const bool boundary = r > 0 && (r % 5 == 0 || r % 12 == 0 || r % 40 == 0);
         return r == 0 ? first(c) : boundary && c <= r ? 2.0 * first(c) : Uniform(g, -1, 1);
     }},
    {"signed zeros",
     [](Rng& g, int, int, int) {
         const int k = Int(g, 0, 3);
         return k == 0 ? 0.0 : k == 1 ? -0.0 : Signed(g, double(Int(g, 1, 3)));
     }},
};

void Fill(const MatrixKind& gen, int n, std::uint64_t seed, Matrix& a, Vector& b)
{
    Rng g(seed);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c)
            a.SetAt(r, c, gen.element(g, r, c, n));
        b.SetAt(r, gen.element(g, r, n - 1, n));
    }
}

// ---------------------------------------------------------------------------
// Comparison

::testing::AssertionResult SameEliminated(const Matrix& expected, const Vector& expectedB, const Matrix& actual,
                                          const Vector& actualB)
{
    const int n = expected.m_rows;
    for (int r = 0; r < n; ++r) {
        if (!SameValue(actualB.GetAt(r), expectedB.GetAt(r)))
            return ::testing::AssertionFailure() << "b(" << r << ") = " << actualB.GetAt(r) << ", expected "
                                                 << expectedB.GetAt(r);
        for (int c = 0; c < n; ++c) {
            // Below the diagonal the fast path leaves +0.0.
            const double want = c < r ? 0.0 : expected.GetAt(r, c);
            if (!SameValue(actual.GetAt(r, c), want))
                return ::testing::AssertionFailure() << "a(" << r << ", " << c << ") = " << actual.GetAt(r, c)
                                                     << ", expected " << want;
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameVector(const Vector& expected, const Vector& actual)
{
    if (expected.m_count != actual.m_count)
        return ::testing::AssertionFailure() << "count " << actual.m_count << ", expected " << expected.m_count;
    for (int i = 0; i < expected.m_count; ++i)
        if (!SameValue(actual.GetAt(i), expected.GetAt(i)))
            return ::testing::AssertionFailure() << "x(" << i << ") = " << actual.GetAt(i) << ", expected "
                                                 << expected.GetAt(i);
    return ::testing::AssertionSuccess();
}

const int kOrders[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 13, 16, 17, 24, 31, 33, 47, 64, 65, 97, 129, 130, 191, 257, 300};

} // namespace

// Every kernel set of the registry that this processor runs, one test each
// (so that ctest runs them side by side).
class EveryKernelSet : public ::testing::TestWithParam<const EliminationKernels*> {};

INSTANTIATE_TEST_SUITE_P(Registry, EveryKernelSet, ::testing::ValuesIn(tarvex::RunnableKernelSets()),
                         [](const ::testing::TestParamInfo<const EliminationKernels*>& info) {
                             return TestNameOf(info.param);
                         });

TEST_P(EveryKernelSet, MatchesReferenceBitForBit)
{
    const EliminationKernels& k = *GetParam();
    const std::vector<EliminationBlocking> blockings = TestBlockings(k);
    int variant = 0;
    for (const MatrixKind& gen : kGenerators) {
        for (const int n : kOrders) {
            // The largest orders for a few kinds only: the reference is slow.
            if (n > 130 && std::string(gen.name) != "dense" && std::string(gen.name) != "zero columns" &&
                std::string(gen.name) != "any exponent")
                continue;
            SCOPED_TRACE(std::string(gen.name) + ", n = " + std::to_string(n));
            Matrix a(n, n);
            Vector b(n);
            Fill(gen, n, 1000u + static_cast<std::uint64_t>(n), a, b);
            Matrix expected(a);
            Vector expectedB(b);
            tarvex::ReferenceForwardEliminate(expected, expectedB);

            // Block sizes and thread counts take turns (5 and 4 of them), so
            // that every pair meets every kind of matrix at some order.
            const EliminationBlocking& blocking = blockings[std::size_t(variant % 5)];
            const int threads = std::vector<int>{1, 2, 3, 6}[std::size_t(variant % 4)];
            ++variant;
            ThreadCount count(threads);
            Matrix work(a);
            Vector rhs(b);
            tarvex::BlockedForwardEliminate(work, rhs, k, blocking, tarvex::BelowDiagonal::kZeros);
            ASSERT_TRUE(SameEliminated(expected, expectedB, work, rhs))
                << k.name << ", panel " << blocking.panel << ", base " << blocking.base << ", " << threads
                << " threads";
        }
    }
}

TEST(FastElimination, SolutionMatchesReferenceWhateverTheThreadCount)
{
    for (const MatrixKind& gen : kGenerators) {
        for (const int n : {0, 1, 2, 6, 33, 130, 300}) {
            SCOPED_TRACE(std::string(gen.name) + ", n = " + std::to_string(n));
            Matrix a(n, n);
            Vector b(n);
            Fill(gen, n, 7u + static_cast<std::uint64_t>(n), a, b);
            const Vector expected = tarvex::ReferenceComputeSolution(a, b);
            for (const int threads : {1, 2, 6}) {
                ThreadCount count(threads);
                const Matrix before(a);
                EXPECT_TRUE(SameVector(expected, tarvex::ComputeSolution(a, b))) << threads << " threads";
                for (int r = 0; r < n; ++r)
                    for (int c = 0; c < n; ++c)
                        ASSERT_EQ(Bits(a.GetAt(r, c)), Bits(before.GetAt(r, c)));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The quotient in the tile kernels, one step with p = +0 (x - (+0) is x for
// every x, -0 included), against true division at the edges of the range
// where the reciprocal is used.

namespace {

std::vector<double> EdgeValues()
{
    std::vector<double> v{0.0,
                          std::numeric_limits<double>::denorm_min(),
                          std::numeric_limits<double>::min(),
                          std::numeric_limits<double>::max(),
                          kInf,
                          kNaN,
                          kNaNWithPayload,
                          1.0,
                          3.0};
    for (const int k : {-1022, -1021, -970, -969, -968, -918, -917, -869, -868, -867, -101, -100, -99, -53, 0, 52,
                        1020, 1021, 1022, 1023}) {
        const double p = std::ldexp(1.0, k);
        for (double f : {p, std::nextafter(p, 0.0), std::nextafter(p, kInf), p * (2 - 0x1p-52), p * 1.5})
            v.push_back(f);
    }
    const std::size_t count = v.size();
    for (std::size_t i = 0; i < count; ++i)
        v.push_back(-v[i]);
    return v;
}

// Runs one step of a tile whose rows have divisors e[m] over values a
// (tileRows x tileColumns, row-major) and returns false where an element
// differs from a / e. fast: use fastTile (if it accepts the tile).
::testing::AssertionResult QuotientsExact(const EliminationKernels& k, const std::vector<double>& a,
                                          const std::vector<double>& e, bool fast)
{
    const int mr = k.tileRows;
    const int nr = k.tileColumns;
    std::vector<double> tile(a), p(static_cast<std::size_t>(nr), 0.0), y(e.size());
    std::vector<std::uint8_t> kind(e.size());
    for (std::size_t m = 0; m < e.size(); ++m) {
        kind[m] = e[m] == 0.0 ? tarvex::kStepSkip : tarvex::IsFastDivisor(e[m]) ? tarvex::kStepFast : tarvex::kStepDivide;
        y[m] = kind[m] == tarvex::kStepFast ? 1.0 / e[m] : 1.0;
    }
    std::vector<double> divisors(e);
    for (std::size_t m = 0; m < e.size(); ++m)
        if (kind[m] == tarvex::kStepSkip)
            divisors[m] = 1.0;
    const tarvex::TileSteps t{tile.data(), nr, p.data(), nr, divisors.data(), y.data(), kind.data(), mr, 1};
    if (fast) {
        for (std::uint8_t kd : kind)
            if (kd == tarvex::kStepDivide)
                return ::testing::AssertionSuccess(); // not a tile for the fast kernel
        bool skips = false;
        for (std::uint8_t kd : kind)
            skips = skips || kd == tarvex::kStepSkip;
        if (!k.fastTile(t, skips)) {
            for (std::size_t i = 0; i < a.size(); ++i)
                if (Bits(tile[i]) != Bits(a[i]))
                    return ::testing::AssertionFailure() << "refused tile was changed at " << i;
            return ::testing::AssertionSuccess();
        }
    } else {
        k.exactTile(t);
    }
    for (int m = 0; m < mr; ++m)
        for (int c = 0; c < nr; ++c) {
            const double in = a[std::size_t(m * nr + c)];
            const double want = e[std::size_t(m)] == 0.0 ? in : in / e[std::size_t(m)];
            const double got = tile[std::size_t(m * nr + c)];
            if (Bits(got) != Bits(want))
                return ::testing::AssertionFailure()
                       << std::hexfloat << in << " / " << e[std::size_t(m)] << " gave " << got << ", expected " << want
                       << (fast ? " (fast kernel)" : " (exact kernel)");
        }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_P(EveryKernelSet, TileQuotientsAreExactAtTheRangeEdges)
{
    const std::vector<double> edges = EdgeValues();
    Rng g(99);
    {
        const EliminationKernels* k = GetParam();
        const std::size_t mr = static_cast<std::size_t>(k->tileRows);
        const std::size_t lanes = mr * static_cast<std::size_t>(k->tileColumns);
        std::vector<double> a(lanes), e(mr);
        // Every divisor against every value, a tile at a time, each divisor
        // in every row of the tile (some kernels divide in some rows).
        for (std::size_t i = 0; i < edges.size(); ++i) {
            for (std::size_t m = 0; m < mr; ++m)
                e[m] = edges[(i + m) % edges.size()];
            for (std::size_t j = 0; j < edges.size(); j += lanes) {
                for (std::size_t l = 0; l < lanes; ++l)
                    a[l] = edges[(j + l) % edges.size()];
                ASSERT_TRUE(QuotientsExact(*k, a, e, false));
                if (k->fastTile) {
                    ASSERT_TRUE(QuotientsExact(*k, a, e, true));
                }
            }
        }
        // Random significands with products near both ends of the fast range
        // and divisors near both ends of theirs.
        for (int round = 0; round < 4000; ++round) {
            for (std::size_t m = 0; m < mr; ++m)
                e[m] = Scaled(g, std::vector<int>{-101, -100, -99, 0, 1020, 1021}[std::size_t(Int(g, 0, 5))]);
            const int qk = std::vector<int>{-870, -869, -868, -867, 1020, 1021, 1022}[std::size_t(Int(g, 0, 6))];
            for (std::size_t l = 0; l < lanes; ++l) {
                const double v = Scaled(g, qk) * e[l / static_cast<std::size_t>(k->tileColumns)];
                a[l] = std::isfinite(v) ? v : Scaled(g, 1000);
            }
            ASSERT_TRUE(QuotientsExact(*k, a, e, false));
            if (k->fastTile) {
                ASSERT_TRUE(QuotientsExact(*k, a, e, true));
            }
        }
    }
}

TEST_P(EveryKernelSet, FastKernelAcceptsOrdinaryTiles)
{
    // Otherwise every tile would fall back to the exact kernel unnoticed.
    Rng g(5);
    {
        const EliminationKernels* k = GetParam();
        if (!k->fastTile)
            GTEST_SKIP() << "no fast kernel";
        const std::size_t mr = static_cast<std::size_t>(k->tileRows);
        std::vector<double> a(mr * static_cast<std::size_t>(k->tileColumns)), e(mr);
        for (double& v : a)
            v = Uniform(g, -1, 1);
        for (double& v : e)
            v = Uniform(g, 0.5, 2);
        std::vector<double> tile(a), p(static_cast<std::size_t>(k->tileColumns), 0.25), y(mr);
        std::vector<std::uint8_t> kind(mr, tarvex::kStepFast);
        for (std::size_t m = 0; m < mr; ++m)
            y[m] = 1.0 / e[m];
        const tarvex::TileSteps t{tile.data(), k->tileColumns, p.data(), k->tileColumns, e.data(), y.data(),
                                  kind.data(), k->tileRows, 1};
        EXPECT_TRUE(k->fastTile(t, false));
        kind[1] = tarvex::kStepSkip;
        EXPECT_TRUE(k->fastTile(t, true));
    }
}

// The fast kernel's range check, one product at a time at every place of
// the tile: a product outside [kFastProductMin, kFastProductLimit) in a row
// that takes the reciprocal must make the kernel refuse the tile, whatever
// its sign, lane, row or step and whichever rows around it are skipped; a
// tile whose products all lie in [kFastWindowMin, kFastWindowLimit), where
// every kernel takes them, must be taken. Where the kernel takes a tile,
// every element is the true quotient; where it refuses, the tile is as it
// was.
TEST_P(EveryKernelSet, FastKernelRefusesEveryProductOutOfRange)
{
    const EliminationKernels& k = *GetParam();
    if (!k.fastTile)
        GTEST_SKIP() << "no fast kernel";
    const int mr = k.tileRows;
    const int nr = k.tileColumns;
    const double min = tarvex::kFastProductMin;
    const double limit = tarvex::kFastProductLimit;
    const double windowMin = tarvex::kFastWindowMin;
    const double windowLimit = tarvex::kFastWindowLimit;
    std::vector<double> probes{windowMin,
                               std::nextafter(windowMin, 0.0),
                               std::nextafter(windowLimit, 0.0),
                               windowLimit,
                               1.0,
                               min,
                               std::nextafter(min, 0.0),
                               std::nextafter(min, kInf),
                               std::nextafter(limit, 0.0),
                               limit,
                               std::nextafter(limit, kInf),
                               0x1p1023,
                               std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::min(),
                               std::numeric_limits<double>::denorm_min(),
                               0x1p-900,
                               0.0,
                               kInf,
                               kNaN,
                               kNaNWithPayload};
    for (std::size_t i = 0, count = probes.size(); i < count; ++i)
        probes.push_back(-probes[i]);

    // Two steps, p = +0, e = y = 1 but in the probe's row at the second step,
    // where e = 2^k: the product q = a y meets the probe there only. The
    // element starts as probe * 2^k (in range where the probe is finite and
    // not zero), so a tracking that forgot a step would be caught.
    constexpr int kSteps = 2;
    enum Skipped { kNone, kNeighbour, kOwnRow };
    for (const double probe : probes) {
        const int shift = std::fabs(probe) < 1.0 ? 200 : -90;
        const bool inWindow = std::fabs(probe) >= windowMin && std::fabs(probe) < windowLimit;
        const bool inRange = tarvex::IsFastProduct(probe);
        for (int pm = 0; pm < mr; ++pm) {
            const bool divided = pm >= mr - k.dividedRows;
            for (int pc = 0; pc < nr; ++pc) {
                for (const Skipped skipped : {kNone, kNeighbour, kOwnRow}) {
                    SCOPED_TRACE(::testing::Message() << std::hexfloat << "probe " << probe << " at row " << pm
                                                      << ", column " << pc << ", skipped " << int(skipped));
                    std::vector<double> a(static_cast<std::size_t>(mr * nr));
                    for (std::size_t l = 0; l < a.size(); ++l)
                        a[l] = (l % 2 ? -1.0 : 1.0) * (1.0 + static_cast<double>(l) / 64);
                    a[std::size_t(pm * nr + pc)] = std::ldexp(probe, shift);
                    const std::vector<double> before(a);
                    std::vector<double> p(static_cast<std::size_t>(kSteps * nr), 0.0);
                    std::vector<double> e(static_cast<std::size_t>(kSteps * mr), 1.0), y(e);
                    std::vector<std::uint8_t> kind(e.size(), tarvex::kStepFast);
                    e[std::size_t(mr + pm)] = std::ldexp(1.0, shift);
                    y[std::size_t(mr + pm)] = std::ldexp(1.0, -shift);
                    // The neighbour shares a pair of rows with the probe's
                    // where the tile has one (the last row of an odd count
                    // has the row above).
                    const int neighbour = (pm ^ 1) < mr ? pm ^ 1 : pm - 1;
                    const int skippedRow = skipped == kNone ? -1 : skipped == kNeighbour ? neighbour : pm;
                    if (skippedRow >= 0)
                        for (int s = 0; s < kSteps; ++s) {
                            const std::size_t i = std::size_t(s * mr + skippedRow);
                            kind[i] = tarvex::kStepSkip;
                            e[i] = 1.0;
                            y[i] = 1.0;
                        }
                    const tarvex::TileSteps t{a.data(), nr, p.data(), nr, e.data(), y.data(), kind.data(), mr, kSteps};
                    const bool taken = k.fastTile(t, skippedRow >= 0);
                    if (inWindow) {
                        ASSERT_TRUE(taken) << "a tile with every product in the window was refused";
                    } else if (!inRange && !divided && skipped != kOwnRow) {
                        ASSERT_FALSE(taken) << "a product out of range was let through";
                    }
                    for (int m = 0; m < mr; ++m)
                        for (int c = 0; c < nr; ++c) {
                            const std::size_t l = std::size_t(m * nr + c);
                            double want = before[l];
                            if (taken && m != skippedRow)
                                want = want / e[std::size_t(mr + m)]; // the first step divides by 1
                            ASSERT_EQ(Bits(a[l]), Bits(want)) << "row " << m << ", column " << c << (taken ? "" : " (refused)");
                        }
                }
            }
        }
    }
}

// Regression for a range test taken after the pivot row's quotient is
// subtracted: q' - p lies in the window for a quotient far out of range
// when p is 1, and such a tile must still be refused and left as it was.
TEST_P(EveryKernelSet, FastKernelTestsQuotientsBeforeThePivotRow)
{
    const EliminationKernels& k = *GetParam();
    if (!k.fastTile)
        GTEST_SKIP() << "no fast kernel";
    const int mr = k.tileRows;
    const int nr = k.tileColumns;
    constexpr int kSteps = 2;
    for (const double probe : {0x1p-900, -0x1p-1000, std::numeric_limits<double>::denorm_min(), 0.0, -0.0,
                               0x1p1023, -kInf, kNaN}) {
        for (int pm = 0; pm < mr - k.dividedRows; ++pm) {
            for (int pc = 0; pc < nr; ++pc) {
                SCOPED_TRACE(::testing::Message() << std::hexfloat << "probe " << probe << " at row " << pm
                                                  << ", column " << pc);
                std::vector<double> a(static_cast<std::size_t>(mr * nr), 1.5);
                a[std::size_t(pm * nr + pc)] = probe;
                const std::vector<double> before(a);
                // Every step subtracts 1; e = y = 1 in every row.
                const std::vector<double> p(static_cast<std::size_t>(kSteps * nr), 1.0);
                std::vector<double> e(static_cast<std::size_t>(kSteps * mr), 1.0), y(e);
                std::vector<std::uint8_t> kind(e.size(), tarvex::kStepFast);
                const tarvex::TileSteps t{a.data(), nr, p.data(), nr, e.data(), y.data(), kind.data(), mr, kSteps};
                ASSERT_FALSE(k.fastTile(t, false)) << "a product out of range was let through";
                for (std::size_t l = 0; l < a.size(); ++l)
                    ASSERT_EQ(Bits(a[l]), Bits(before[l])) << "element " << l << " changed by a refused tile";
            }
        }
    }
}

// The quotients as the trailing update packs them, in strips of
// kStripColumns columns step after step, at every phase a tile of the set
// can start at: the fast and the exact kernel must give the same bits as
// from the quotients side by side. A vector that read the wrong strip, or
// the right one at the wrong phase, takes another column's quotient.
TEST_P(EveryKernelSet, KernelsReadQuotientsInStrips)
{
    const EliminationKernels& k = *GetParam();
    const int mr = k.tileRows;
    const int nr = k.tileColumns;
    const int lanes = k.isa == tarvex::InstructionSet::Avx512 ? 8 : 4;
    constexpr int kSteps = 5;
    constexpr int kStrip = tarvex::kStripColumns;
    Rng g(11);
    for (int phase = 0; phase < kStrip; phase += lanes) {
        if (phase > 0 && nr % kStrip == 0)
            break; // tiles of whole strips start on a strip
        SCOPED_TRACE(::testing::Message() << "phase " << phase);
        // Side by side: step s, column j at s * nr + j. In strips: column j of
        // the tile is column phase + j of the strips.
        const int strips = (phase + nr + kStrip - 1) / kStrip;
        const long lds = static_cast<long>(kSteps) * kStrip;
        std::vector<double> side(static_cast<std::size_t>(kSteps * nr));
        std::vector<double> inStrips(static_cast<std::size_t>(strips * lds), kNaN);
        for (int s = 0; s < kSteps; ++s)
            for (int j = 0; j < nr; ++j) {
                const double q = Uniform(g, -1, 1);
                side[std::size_t(s * nr + j)] = q;
                const int c = phase + j;
                inStrips[std::size_t(c / kStrip * lds + s * kStrip + c % kStrip)] = q;
            }
        std::vector<double> e(static_cast<std::size_t>(kSteps * mr)), y(e.size());
        for (std::size_t i = 0; i < e.size(); ++i) {
            e[i] = Uniform(g, 0.5, 2);
            y[i] = 1.0 / e[i];
        }
        std::vector<std::uint8_t> kind(e.size(), tarvex::kStepFast);
        std::vector<double> a(static_cast<std::size_t>(mr * nr));
        for (double& v : a)
            v = Uniform(g, -1, 1);
        const double* first = inStrips.data() + phase; // column phase of the first strip, step 0
        for (const bool fast : {false, true}) {
            if (fast && !k.fastTile)
                continue;
            std::vector<double> want(a), got(a);
            const tarvex::TileSteps bySide{want.data(), nr, side.data(), nr, e.data(), y.data(), kind.data(), mr, kSteps};
            const tarvex::TileSteps byStrip{got.data(), nr,     first,  kStrip, e.data(), y.data(),
                                            kind.data(), mr,    kSteps, lds,    phase};
            if (fast) {
                ASSERT_TRUE(k.fastTile(bySide, false));
                ASSERT_TRUE(k.fastTile(byStrip, false));
            } else {
                k.exactTile(bySide);
                k.exactTile(byStrip);
            }
            for (std::size_t l = 0; l < a.size(); ++l)
                ASSERT_EQ(Bits(got[l]), Bits(want[l])) << (fast ? "fast" : "exact") << " kernel, element " << l;
        }
    }
}
