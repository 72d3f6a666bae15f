// The loops of the rough solves with the kept factors, of every set this
// processor runs, against the plain set's, bit for bit: rows whose divisors
// are of every kind (ordinary, zero, subnormal, huge, not finite), every
// count of groups, vectors and rows a call takes, and runs of steps and
// columns long enough to fill the vector loops and short enough to leave
// their scalar tails. (Which NaN a NaN operand gives is left open: two
// NaNs count as the same.)
#include "core/factor_solve_kernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using tarvex::FactorSolveKernels;
using tarvex::kMostGroups;
using tarvex::kSolveRows;
using tarvex::kSumBlock;

bool Same(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

struct DivisorMix {
    const char* name;
    std::vector<double> specials; // some elements of the rows become these
};

const double kInf = std::numeric_limits<double>::infinity();

// clang-format off
const DivisorMix kMixes[] = {
    {"Ordinary",        {}},
    {"Zeros",           {0.0, -0.0}},
    {"SubnormalAndHuge", {4.9e-324, -2.2e-310, 1e300, -1e-300}},
    {"NotFinite",       {kInf, -kInf, std::nan("")}},
};
// clang-format on

// Rows of `length` elements, about one in five of them special.
std::vector<std::vector<double>> Rows(std::mt19937_64& random, const DivisorMix& mix, int count, int length)
{
    std::uniform_real_distribution<double> unit(-2.0, 2.0);
    std::vector<std::vector<double>> rows(static_cast<std::size_t>(count), std::vector<double>(length));
    for (auto& row : rows)
        for (double& e : row) {
            e = unit(random);
            if (!mix.specials.empty() && random() % 5 == 0)
                e = mix.specials[random() % mix.specials.size()];
        }
    return rows;
}

std::vector<const double*> Pointers(const std::vector<std::vector<double>>& rows)
{
    std::vector<const double*> p;
    for (const auto& row : rows)
        p.push_back(row.data());
    return p;
}

std::vector<double> Values(std::mt19937_64& random, int count)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> v(static_cast<std::size_t>(count));
    for (double& x : v)
        x = unit(random);
    return v;
}

std::vector<const FactorSolveKernels*> Sets()
{
    std::vector<const FactorSolveKernels*> sets = tarvex::RunnableFactorSolveKernels();
    EXPECT_EQ(sets.front(), &tarvex::PlainFactorSolveKernels());
    return sets;
}

// Step runs [t0, t1): empty, shorter than a vector's steps, one and several
// of them with and without a tail.
const int kRuns[][2] = {{0, 0}, {3, 6}, {0, 8}, {5, 13}, {1, 20}, {7, 31}};

TEST(FactorSolveKernels, ForwardStepsMatchThePlainSet)
{
    const FactorSolveKernels& plain = tarvex::PlainFactorSolveKernels();
    std::mt19937_64 random(3);
    for (const FactorSolveKernels* set : Sets())
        for (const DivisorMix& mix : kMixes)
            for (int groups = 1; groups <= kMostGroups; ++groups)
                for (int vectors = 1; vectors <= 2; ++vectors)
                    for (const auto& run : kRuns) {
                        SCOPED_TRACE(std::string(set->name) + " " + mix.name + " groups " + std::to_string(groups) +
                                     " vectors " + std::to_string(vectors) + " steps " + std::to_string(run[0]) + ".." +
                                     std::to_string(run[1]));
                        const auto rows = Rows(random, mix, groups * kSolveRows, 32);
                        const std::vector<const double*> p = Pointers(rows);
                        const std::vector<double> q0 = Values(random, 32), q1 = Values(random, 32);
                        const double* q[2] = {q0.data(), q1.data()};
                        std::vector<double> expected = Values(random, groups * vectors * kSolveRows);
                        std::vector<double> actual = expected;
                        plain.forwardSteps(p.data(), groups, expected.data(), q, vectors, run[0], run[1]);
                        set->forwardSteps(p.data(), groups, actual.data(), q, vectors, run[0], run[1]);
                        for (std::size_t i = 0; i < actual.size(); ++i)
                            ASSERT_TRUE(Same(actual[i], expected[i])) << i << ": " << actual[i] << " " << expected[i];
                    }
}

TEST(FactorSolveKernels, TransposedStepsMatchThePlainSet)
{
    const FactorSolveKernels& plain = tarvex::PlainFactorSolveKernels();
    std::mt19937_64 random(5);
    constexpr long kStride = 40;
    for (const FactorSolveKernels* set : Sets())
        for (const DivisorMix& mix : kMixes)
            for (int groups = 1; groups <= kMostGroups; ++groups)
                for (const auto& run : kRuns) {
                    SCOPED_TRACE(std::string(set->name) + " " + mix.name + " groups " + std::to_string(groups) +
                                 " steps " + std::to_string(run[0]) + ".." + std::to_string(run[1]));
                    const auto rows = Rows(random, mix, groups * kSolveRows, 32);
                    const std::vector<const double*> p = Pointers(rows);
                    std::vector<double> expected = Values(random, groups * kSolveRows);
                    std::vector<double> actual = expected;
                    std::vector<double> expectedShare(groups * kStride, -7.0), actualShare = expectedShare;
                    plain.transposedSteps(p.data(), groups, expected.data(), expectedShare.data(), kStride, run[0],
                                          run[1]);
                    set->transposedSteps(p.data(), groups, actual.data(), actualShare.data(), kStride, run[0], run[1]);
                    for (std::size_t i = 0; i < actual.size(); ++i)
                        ASSERT_TRUE(Same(actual[i], expected[i])) << "value " << i;
                    for (std::size_t i = 0; i < actualShare.size(); ++i)
                        ASSERT_TRUE(Same(actualShare[i], expectedShare[i])) << "share " << i;
                }
}

TEST(FactorSolveKernels, BlockPartsMatchThePlainSet)
{
    const FactorSolveKernels& plain = tarvex::PlainFactorSolveKernels();
    std::mt19937_64 random(7);
    const int length = 3 * kSumBlock + 5;
    // Column ranges of no block, one and three, not starting at 0.
    const int kRanges[][2] = {{5, 5}, {5 + kSumBlock, 5 + 2 * kSumBlock}, {5, 5 + 3 * kSumBlock}};
    for (const FactorSolveKernels* set : Sets())
        for (const DivisorMix& mix : kMixes)
            for (int count = 1; count <= kSolveRows; ++count)
                for (int vectors = 1; vectors <= 2; ++vectors)
                    for (const auto& range : kRanges) {
                        SCOPED_TRACE(std::string(set->name) + " " + mix.name + " rows " + std::to_string(count) +
                                     " vectors " + std::to_string(vectors) + " columns " + std::to_string(range[0]) +
                                     ".." + std::to_string(range[1]));
                        const auto rows = Rows(random, mix, count, length);
                        const std::vector<const double*> p = Pointers(rows);
                        const std::vector<double> x0 = Values(random, length), x1 = Values(random, length);
                        const double* x[2] = {x0.data(), x1.data()};
                        std::vector<double> expected = Values(random, vectors * count);
                        std::vector<double> actual = expected;
                        plain.blockParts(p.data(), count, x, vectors, expected.data(), range[0], range[1]);
                        set->blockParts(p.data(), count, x, vectors, actual.data(), range[0], range[1]);
                        for (std::size_t i = 0; i < actual.size(); ++i)
                            ASSERT_TRUE(Same(actual[i], expected[i])) << i;
                    }
}

TEST(FactorSolveKernels, SubtractRowsMatchesThePlainSet)
{
    const FactorSolveKernels& plain = tarvex::PlainFactorSolveKernels();
    std::mt19937_64 random(9);
    for (const FactorSolveKernels* set : Sets())
        for (const DivisorMix& mix : kMixes)
            for (int count = 1; count <= kSolveRows; ++count)
                for (const auto& run : kRuns) {
                    SCOPED_TRACE(std::string(set->name) + " " + mix.name + " rows " + std::to_string(count) +
                                 " elements " + std::to_string(run[0]) + ".." + std::to_string(run[1]));
                    const auto rows = Rows(random, mix, count, 32);
                    const std::vector<const double*> p = Pointers(rows);
                    const std::vector<double> v = Values(random, count);
                    std::vector<double> expected = Values(random, 32);
                    std::vector<double> actual = expected;
                    plain.subtractRows(p.data(), v.data(), count, expected.data(), run[0], run[1]);
                    set->subtractRows(p.data(), v.data(), count, actual.data(), run[0], run[1]);
                    for (std::size_t i = 0; i < actual.size(); ++i)
                        ASSERT_TRUE(Same(actual[i], expected[i])) << i;
                }
}

} // namespace

TEST(FactorSolveKernels, DivisorProductsMatchThePlainSet)
{
    const FactorSolveKernels& plain = tarvex::PlainFactorSolveKernels();
    std::mt19937_64 random(11);
    for (const FactorSolveKernels* set : Sets())
        for (const DivisorMix& mix : kMixes)
            for (const auto& run : kRuns) {
                SCOPED_TRACE(std::string(set->name) + " " + mix.name + " steps " + std::to_string(run[0]) + ".." +
                             std::to_string(run[1]));
                const auto rows = Rows(random, mix, kSolveRows, 32);
                const std::vector<const double*> p = Pointers(rows);
                std::vector<double> expected = Values(random, kSolveRows);
                std::vector<double> actual = expected;
                std::vector<long long> expectedExponent(kSolveRows, 3), actualExponent = expectedExponent;
                const unsigned expectedSerial =
                    plain.divisorProducts(p.data(), run[0], run[1], expected.data(), expectedExponent.data());
                const unsigned actualSerial =
                    set->divisorProducts(p.data(), run[0], run[1], actual.data(), actualExponent.data());
                EXPECT_EQ(actualSerial, expectedSerial);
                for (int i = 0; i < kSolveRows; ++i) {
                    ASSERT_TRUE(Same(actual[i], expected[i])) << i;
                    ASSERT_EQ(actualExponent[i], expectedExponent[i]) << i;
                }
            }
}

TEST(FactorSolveKernels, RowMeasuresMatchThePlainSet)
{
    const FactorSolveKernels& plain = tarvex::PlainFactorSolveKernels();
    std::mt19937_64 random(13);
    for (const FactorSolveKernels* set : Sets())
        for (const DivisorMix& mix : kMixes)
            for (const long count : {0L, 3L, 4L, 13L, 32L}) {
                SCOPED_TRACE(std::string(set->name) + " " + mix.name + " count " + std::to_string(count));
                const auto rows = Rows(random, mix, 1, 40);
                const double* row = rows[0].data();
                double expected[8], actual[8];
                const long whole = count / 4 * 4;
                EXPECT_EQ(set->rowMeasures(row, whole, actual), plain.rowMeasures(row, whole, expected));
                for (int k = 0; k < 8; ++k)
                    ASSERT_TRUE(Same(actual[k], expected[k])) << k;
                std::vector<double> expectedSums = Values(random, 40);
                std::vector<double> actualSums = expectedSums;
                plain.addScaledMagnitudes(expectedSums.data(), row, 0.37, count);
                set->addScaledMagnitudes(actualSums.data(), row, 0.37, count);
                for (std::size_t j = 0; j < actualSums.size(); ++j)
                    ASSERT_TRUE(Same(actualSums[j], expectedSums[j])) << j;
            }
}
