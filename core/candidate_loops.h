// The pivot search of the elimination with pivot rows chosen by size, for
// a column of candidates side by side: CandidateSize and the choice of the
// first largest, in loops that the compiler takes a vector at a time. A
// kernel file includes this header between TARVEX_TARGET_REGION_BEGIN and
// TARVEX_TARGET_REGION_END of its instruction set (core/instruction_sets.h),
// so that the loops are compiled for it; the plain set includes it outside,
// for the baseline processor. The definitions have internal linkage, one
// copy per file. Every set gives the same choice and scales to the bit.
#pragma once

#include "core/elimination_kernels.h"
#include "core/pivoting.h"

#include <algorithm>

namespace tarvex {
namespace {

inline std::uint64_t Mask(bool condition) { return -static_cast<std::uint64_t>(condition); }
inline std::uint64_t Select(std::uint64_t mask, std::uint64_t a, std::uint64_t b) { return (a & mask) | (b & ~mask); }

// CandidateSize for each candidate m: its size as a pair that orders as
// PivotSize does (zeros and NaNs lowest, at the least exponent, infinities
// highest, at the greatest, the others by exponent, then mantissa), and
// its divided scale, bit for bit CandidateSize's. Without a branch on the
// values: a subnormal element is read off its value times 2^54, which is
// exact and normal. A mantissa in [0.5, 1) orders as its bit pattern, so
// the sizes are pairs of integers. Returns the greatest exponent.
// The arrays are parameters of their own, which the compiler may take as
// apart (restrict): the stores could otherwise be to any of them.
std::int64_t CandidateSizesOf(const double* __restrict e, const double* __restrict scaleMantissa,
                              const std::int64_t* __restrict scaleExponent, std::int64_t* __restrict sizeMantissa,
                              std::int64_t* __restrict sizeExponent, double* __restrict dividedMantissa,
                              std::int64_t* __restrict dividedExponent, int count)
{
    constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
    constexpr std::uint64_t kFraction = (std::uint64_t{1} << 52) - 1;
    constexpr std::uint64_t kHalf = std::uint64_t{1022} << 52; // the exponent field of [0.5, 1)
    constexpr std::uint64_t kNaN = 0x7FF8000000000000u;        // quiet
    constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kHighest = std::numeric_limits<std::int64_t>::max();
    std::int64_t greatest = kLowest;
    for (int m = 0; m < count; ++m) {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(e[m]) & ~kSign;
        const std::uint64_t field = bits >> 52;
        const std::uint64_t scale = std::bit_cast<std::uint64_t>(scaleMantissa[m]);
        // All ones where the condition holds, else zero: selections by bits,
        // which the compiler keeps in vectors where it would branch on a
        // condition.
        const std::uint64_t zero = Mask(bits == 0);
        const std::uint64_t subnormal = Mask(field == 0) & ~zero;
        const std::uint64_t nonFinite = Mask(field == 0x7FF);
        const std::uint64_t scaleNaN = Mask((scale & ~kSign) > (std::uint64_t{0x7FF} << 52));
        // Multiplied whatever the element (zero where it is not subnormal),
        // so that no lane can overflow.
        const std::uint64_t scaled = std::bit_cast<std::uint64_t>(std::bit_cast<double>(bits & subnormal) * 0x1p54);
        const std::uint64_t normal = Select(subnormal, scaled, bits);
        const std::int64_t k =
            static_cast<std::int64_t>(normal >> 52) - 1022 - static_cast<std::int64_t>(subnormal & 54);
        const double product =
            std::bit_cast<double>((normal & kFraction) | kHalf) * std::bit_cast<double>(Select(scaleNaN, kHalf, scale));
        const std::uint64_t pb = std::bit_cast<std::uint64_t>(product);
        const std::uint64_t mantissa = (pb & kFraction) | kHalf;
        const std::int64_t exponent = scaleExponent[m] + k + (static_cast<std::int64_t>(pb >> 52) - 1022);
        const std::uint64_t finite = ~(zero | nonFinite | scaleNaN);
        const std::uint64_t infinite = nonFinite & Mask((bits & kFraction) == 0) & ~scaleNaN;
        const std::uint64_t outside =
            Select(infinite, static_cast<std::uint64_t>(kHighest), static_cast<std::uint64_t>(kLowest));
        const std::int64_t size =
            static_cast<std::int64_t>(Select(finite, static_cast<std::uint64_t>(exponent), outside));
        sizeMantissa[m] = static_cast<std::int64_t>(Select(finite, mantissa, kHalf));
        sizeExponent[m] = size;
        dividedMantissa[m] = std::bit_cast<double>(Select(zero, scale, Select(finite, mantissa, kNaN)));
        dividedExponent[m] = static_cast<std::int64_t>(Select(finite, static_cast<std::uint64_t>(exponent),
                                                              static_cast<std::uint64_t>(scaleExponent[m])));
        greatest = std::max(greatest, size);
    }
    return greatest;
}

// The candidate CandidateSize's order chooses: the first of the largest.
int LargestCandidateOf(const CandidateRows& c, int count)
{
    const std::int64_t exponent = CandidateSizesOf(c.e, c.scaleMantissa, c.scaleExponent, c.sizeMantissa,
                                                   c.sizeExponent, c.dividedMantissa, c.dividedExponent, count);
    const std::int64_t* sizeMantissa = c.sizeMantissa;
    const std::int64_t* sizeExponent = c.sizeExponent;
    std::int64_t mantissa = 0;
    for (int m = 0; m < count; ++m) {
        const std::int64_t v = sizeExponent[m] == exponent ? sizeMantissa[m] : 0;
        mantissa = std::max(mantissa, v);
    }
    for (int m = 0; m < count; ++m)
        if (sizeExponent[m] == exponent && sizeMantissa[m] == mantissa)
            return m;
    return 0;
}

} // namespace
} // namespace tarvex
