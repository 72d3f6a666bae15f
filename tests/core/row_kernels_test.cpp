// The row kernels of every kernel set this processor runs against the plain
// set's, bit for bit: the row step, the row's quotients and the
// reciprocals, on divisors of every kind (fast, zero, tiny, huge, not
// finite) and at every count up to a few vectors, so that the vector loops
// and their scalar tails are both met. The pivot search by size against
// CandidateSize, one candidate at a time, likewise.
#include "core/kernel_registry.h"
#include "core/pivoting.h"
#include "core/quotient_range.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using tarvex::EliminationKernels;

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

struct DivisorCase {
    const char* name;
    double divisor;
};

const double kInf = std::numeric_limits<double>::infinity();

// clang-format off
const DivisorCase kDivisors[] = {
    {"Ordinary",       3.0},
    {"Negative",       -0.7},
    {"FastLowEdge",    tarvex::kFastDivisorMin},
    {"BelowFast",      tarvex::kFastDivisorMin / 2},
    {"FastHighEdge",   tarvex::kFastDivisorMax},
    {"AboveFast",      tarvex::kFastDivisorMax * 2},
    {"Subnormal",      4.9e-324},
    {"Zero",           0.0},
    {"NegativeZero",   -0.0},
    {"Infinity",       kInf},
    {"NaN",            std::nan("")},
};
// clang-format on

std::vector<double> Values(std::mt19937_64& random, int count)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> values(static_cast<std::size_t>(count));
    for (double& v : values)
        v = unit(random) * std::ldexp(1.0, static_cast<int>(random() % 200) - 100);
    return values;
}

TEST(RowKernels, RowStepAndQuotientsMatchThePlainSet)
{
    const EliminationKernels& plain = tarvex::PlainKernels();
    std::mt19937_64 random(11);
    for (const EliminationKernels* k : tarvex::RunnableKernelSets()) {
        SCOPED_TRACE(k->name);
        for (const DivisorCase& d : kDivisors) {
            SCOPED_TRACE(d.name);
            for (int count = 0; count <= 19; ++count) {
                SCOPED_TRACE("count " + std::to_string(count));
                const std::vector<double> a = Values(random, count);
                const std::vector<double> p = Values(random, count);
                std::vector<double> stepped = a, expected = a;
                k->rowStep(stepped.data(), p.data(), d.divisor, count);
                plain.rowStep(expected.data(), p.data(), d.divisor, count);
                std::vector<double> quotients(a.size()), plainQuotients(a.size());
                k->rowQuotients(quotients.data(), a.data(), d.divisor, count);
                plain.rowQuotients(plainQuotients.data(), a.data(), d.divisor, count);
                for (int i = 0; i < count; ++i) {
                    const std::size_t at = static_cast<std::size_t>(i);
                    ASSERT_EQ(Bits(stepped[at]), Bits(expected[at])) << "step, element " << i;
                    ASSERT_EQ(Bits(quotients[at]), Bits(plainQuotients[at])) << "quotient, element " << i;
                }
            }
        }
    }
}

TEST(RowKernels, ReciprocalsMatchThePlainSet)
{
    const EliminationKernels& plain = tarvex::PlainKernels();
    std::mt19937_64 random(12);
    for (const EliminationKernels* k : tarvex::RunnableKernelSets()) {
        SCOPED_TRACE(k->name);
        for (int count = 0; count <= 19; ++count) {
            for (const DivisorCase& odd : kDivisors) {
                // Fast divisors, with one of the kind at each place in turn.
                for (int at = 0; at < std::max(count, 1); ++at) {
                    SCOPED_TRACE(std::string(odd.name) + " at " + std::to_string(at) + " of " + std::to_string(count));
                    std::vector<double> e(static_cast<std::size_t>(count));
                    for (double& v : e)
                        v = 1.0 + static_cast<double>(random() % 1000) / 7.0;
                    if (count > 0)
                        e[static_cast<std::size_t>(at)] = odd.divisor;
                    std::vector<double> y(e.size(), -5.0), expected(e.size(), -5.0);
                    EXPECT_EQ(k->reciprocals(y.data(), e.data(), count),
                              plain.reciprocals(expected.data(), e.data(), count));
                    for (int i = 0; i < count; ++i)
                        ASSERT_EQ(Bits(y[static_cast<std::size_t>(i)]), Bits(expected[static_cast<std::size_t>(i)]))
                            << "element " << i;
                }
            }
        }
    }
}

// A column of ordinary candidates with one of each kind of element and of
// scale at each place in turn; ties between equal candidates too. The
// kernel's choice and divided scales against CandidateSize and PivotSize's
// order, as the plain elimination takes them.
TEST(RowKernels, LargestCandidateChoosesAsCandidateSize)
{
    struct Kind {
        const char* name;
        double e;
        tarvex::DivisorScale scale;
    };
    const double kNaN = std::nan("");
    const tarvex::DivisorScale plain{0.75, 3};
    // clang-format off
    const Kind kKinds[] = {
        {"Largest",             1e300,    plain},
        {"Smallest",            -1e-300,  plain},
        {"Zero",                0.0,      plain},
        {"NegativeZero",        -0.0,     plain},
        {"Subnormal",           4.9e-324, {0.5, 2000}},
        {"LargeSubnormal",      -2.0e-310, {0.99, 1200}},
        {"Infinity",            kInf,     plain},
        {"NegativeInfinity",    -kInf,    plain},
        {"NaN",                 kNaN,     plain},
        {"NaNScale",            5.0,      {kNaN, 7}},
        {"ZeroOfNaNScale",      0.0,      {kNaN, 7}},
        {"FarExponent",         0.6,      {0.5, std::int64_t{1} << 40}},
        {"FarBelow",            0.6,      {0.5, -(std::int64_t{1} << 40)}},
        {"EqualToTheOrdinary",  2.0,      {0.5, 0}},
    };
    // clang-format on
    std::mt19937_64 random(13);
    for (const EliminationKernels* k : tarvex::RunnableKernelSets()) {
        SCOPED_TRACE(k->name);
        for (int count = 1; count <= 19; ++count) {
            for (const Kind& odd : kKinds) {
                for (int at = 0; at < count; ++at) {
                    SCOPED_TRACE(std::string(odd.name) + " at " + std::to_string(at) + " of " + std::to_string(count));
                    const std::size_t n = static_cast<std::size_t>(count);
                    // Ordinary candidates, often equal (2 at scale 0.5 * 2^0
                    // is what EqualToTheOrdinary is too).
                    std::vector<double> e(n), mantissas(n);
                    std::vector<std::int64_t> exponents(n);
                    for (std::size_t i = 0; i < n; ++i) {
                        const bool equal = random() % 2 == 0;
                        e[i] = equal ? 2.0 : (random() % 2 ? 1.0 : -1.0) * static_cast<double>(random() % 1000) / 1000;
                        mantissas[i] = equal ? 0.5 : 0.5 + static_cast<double>(random() % 500) / 1000;
                        exponents[i] = equal ? 0 : static_cast<std::int64_t>(random() % 3) - 1;
                    }
                    const std::size_t o = static_cast<std::size_t>(at);
                    e[o] = odd.e;
                    mantissas[o] = odd.scale.mantissa;
                    exponents[o] = odd.scale.exponent;
                    std::vector<std::int64_t> sizeMantissas(n), sizeExponents(n), dividedExponents(n);
                    std::vector<double> dividedMantissas(n);
                    const tarvex::CandidateRows rows{e.data(),
                                                     mantissas.data(),
                                                     exponents.data(),
                                                     sizeMantissas.data(),
                                                     sizeExponents.data(),
                                                     dividedMantissas.data(),
                                                     dividedExponents.data()};
                    const int chosen = k->largestCandidate(rows, count);
                    int expected = 0;
                    tarvex::PivotSize largest;
                    for (std::size_t i = 0; i < n; ++i) {
                        tarvex::DivisorScale divided;
                        const tarvex::PivotSize size =
                            tarvex::CandidateSize(e[i], {mantissas[i], exponents[i]}, divided);
                        if (i == 0 || size > largest) {
                            largest = size;
                            expected = static_cast<int>(i);
                        }
                        ASSERT_EQ(std::isnan(dividedMantissas[i]), std::isnan(divided.mantissa)) << "candidate " << i;
                        if (!std::isnan(divided.mantissa)) {
                            ASSERT_EQ(Bits(dividedMantissas[i]), Bits(divided.mantissa)) << "candidate " << i;
                        }
                        ASSERT_EQ(dividedExponents[i], divided.exponent) << "candidate " << i;
                    }
                    ASSERT_EQ(chosen, expected);
                }
            }
        }
    }
}

} // namespace
