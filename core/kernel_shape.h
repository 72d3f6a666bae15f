// A kernel set's tile shape and the limits every shape must keep, checked
// where a set is declared: a shape that breaks one does not compile. The
// set's name is made from the same template arguments ("avx2-4x12-d1";
// the plain set, which divides every row, has no "-d"), so that a name can
// never tell another shape than the set's.
#pragma once

#include "core/elimination_blocking.h"
#include "core/elimination_kernels.h"
#include "core/packed_divisors.h"

#include <array>

namespace tarvex {

// Elements of one vector register of the instruction set.
constexpr int VectorWidth(InstructionSet isa)
{
    return isa == InstructionSet::Avx512 ? 8 : isa == InstructionSet::Avx2 ? 4 : 1;
}

constexpr const char* IsaName(InstructionSet isa)
{
    return isa == InstructionSet::Avx512 ? "avx512" : isa == InstructionSet::Avx2 ? "avx2" : "plain";
}

template <InstructionSet kIsa, int kRows, int kColumns, int kDivided>
struct TileShape {
    static_assert(kRows > 0 && kBlockRows % kRows == 0, "a packed block of divisors must hold whole tiles");
    static_assert(kColumns > 0 && kColumnUnit % kColumns == 0, "a unit of packed quotients must hold whole tiles");
    static_assert(kColumns % VectorWidth(kIsa) == 0, "a tile's rows are whole vectors");
    static_assert(kStripColumns % VectorWidth(kIsa) == 0, "a vector lies in one strip of quotients");
    static_assert(kDivided >= 0 && kDivided < kRows, "some of a tile's rows take their quotients by reciprocal");
    static_assert(kIsa != InstructionSet::Plain || kDivided == 0, "the plain set divides every row");

    static constexpr int rows = kRows;
    static constexpr int columns = kColumns;
    static constexpr int divided = kDivided;

private:
    static constexpr std::array<char, 24> MakeName()
    {
        std::array<char, 24> text{};
        std::size_t at = 0;
        const auto put = [&](const char* s) {
            while (*s)
                text[at++] = *s++;
        };
        const auto number = [&](int v) {
            char digits[8];
            int count = 0;
            do {
                digits[count++] = static_cast<char>('0' + v % 10);
                v /= 10;
            } while (v > 0);
            while (count > 0)
                text[at++] = digits[--count];
        };
        put(IsaName(kIsa));
        put("-");
        number(kRows);
        put("x");
        number(kColumns);
        if (kIsa != InstructionSet::Plain) {
            put("-d");
            number(kDivided);
        }
        return text;
    }
    static constexpr std::array<char, 24> kName = MakeName();

public:
    // "avx2-4x12-d1".
    static constexpr const char* Name() { return kName.data(); }
};

} // namespace tarvex
