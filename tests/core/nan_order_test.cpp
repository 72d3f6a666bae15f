// Which NaN a solution carries where two NaNs meet in the back substitution:
// the first operand's, in the order the method writes x(r) = (b(r) - s) * q
// and s = s + a(r, c) x(c), whatever the compiler does with + and *.
#include "core/elimination.h"
#include "core/reference_elimination.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace {

double NaN(std::uint64_t payload) { return std::bit_cast<double>(0x7FF8000000000000u | payload); }
std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

struct NaNCase {
    const char* name;
    int n;
    double a[4];
    double b[2];
    std::uint64_t x[2];
};

// clang-format off
const NaNCase kNaNCases[] = {
    // (b - 0) * (1 / a): b's NaN, not that of 1 / a.
    {"ColumnBeforeReciprocal", 1, {NaN(1)},            {NaN(2)},       {Bits(NaN(2))}},
    // s = 0 + a(0, 1) x(1) with both NaN: a(0, 1)'s NaN, then b(0) - s.
    {"ElementBeforeSolution",  2, {1, NaN(3), 0, 1},   {1, NaN(4)},    {Bits(NaN(3)), Bits(NaN(4))}},
    // b(0) - s with both NaN: b(0)'s NaN.
    {"ColumnBeforeSum",        2, {1, NaN(5), 0, 1},   {NaN(6), 1},    {Bits(NaN(6)), 0x3FF0000000000000u}},
};
// clang-format on

TEST(NaNOrder, FirstOperandsNaNInEveryBuild)
{
    for (const NaNCase& c : kNaNCases) {
        SCOPED_TRACE(c.name);
        tarvex::Matrix a(c.n, c.n);
        tarvex::Vector b(c.n);
        for (int r = 0; r < c.n; ++r) {
            for (int k = 0; k < c.n; ++k)
                a.SetAt(r, k, c.a[r * c.n + k]);
            b.SetAt(r, c.b[r]);
        }
        const tarvex::Vector fast = tarvex::ComputeSolution(a, b);
        const tarvex::Vector plain = tarvex::ReferenceComputeSolution(a, b);
        for (int r = 0; r < c.n; ++r) {
            EXPECT_EQ(Bits(fast.GetAt(r)), c.x[r]) << "x(" << r << ")";
            EXPECT_EQ(Bits(plain.GetAt(r)), c.x[r]) << "x(" << r << ")";
        }
    }
}

} // namespace
