// The row kernels of every kernel set this processor runs against the plain
// set's, bit for bit: the row step, the row's quotients and the
// reciprocals, on divisors of every kind (fast, zero, tiny, huge, not
// finite) and at every count up to a few vectors, so that the vector loops
// and their scalar tails are both met.
#include "core/kernel_registry.h"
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

} // namespace
