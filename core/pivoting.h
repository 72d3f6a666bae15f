// How the elimination chooses its pivot rows, and the arithmetic of the
// choice by size that the plain and the blocked elimination share, so that
// both make the same choice to the bit.
//
// The method divides each row by its own pivot-column element at every step
// it takes, so a row's elements are the unscaled elimination's (subtracting
// multiples of the pivot row) divided by the product of the divisors that
// row has been divided by so far. Choosing the largest element of the pivot
// column as it stands would compare rows at unrelated scales; choosing by
// the element times that product compares them as partial pivoting on the
// unscaled matrix does. The product is kept as a mantissa and an exponent of
// its own, so that it neither overflows nor underflows however many steps a
// row takes.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tarvex {

enum class Pivoting {
    kMethod,  // a row exchange only where the pivot is exactly zero
    kPartial, // each step's pivot row chosen by size, as above
};

// std::frexp of a finite, non-zero v, read off the bits where v is normal
// (the elimination's pivot search calls it once per row and step). The same
// values as std::frexp, so every caller chooses alike.
inline double Fraction(double v, int& exponent)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v) & ~(std::uint64_t{1} << 63);
    const int field = static_cast<int>(bits >> 52);
    if (field == 0)
        return std::frexp(std::fabs(v), &exponent); // subnormal
    exponent = field - 1022;
    return std::bit_cast<double>((bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1022} << 52));
}

// |product of a row's divisors| = mantissa * 2^exponent, mantissa in
// [0.5, 1); a NaN mantissa once a divisor was infinite or NaN (the row's
// elements are not finite any more either).
struct DivisorScale {
    double mantissa = 0.5;
    std::int64_t exponent = 1;
};

// A candidate's size for the choice: its element times its row's scale.
// Zeros and NaNs cannot be pivots and rank lowest; infinities rank highest.
struct PivotSize {
    int kind = 0; // 0: zero or NaN, 1: finite, 2: infinite
    std::int64_t exponent = 0;
    double mantissa = 0.0;

    bool operator>(const PivotSize& o) const
    {
        if (kind != o.kind)
            return kind > o.kind;
        if (kind != 1)
            return false;
        if (exponent != o.exponent)
            return exponent > o.exponent;
        return mantissa > o.mantissa;
    }
};

// The size of a candidate with element e in its row of the given scale;
// divided receives the row's scale once divided by e (the same product of
// mantissas, computed once for both; the scale itself where e is zero).
inline PivotSize CandidateSize(double e, const DivisorScale& scale, DivisorScale& divided)
{
    PivotSize size;
    if (e == 0.0) {
        divided = scale;
        return size;
    }
    if (!std::isfinite(e) || std::isnan(scale.mantissa)) {
        size.kind = std::isinf(e) && !std::isnan(scale.mantissa) ? 2 : 0;
        divided.mantissa = std::numeric_limits<double>::quiet_NaN();
        divided.exponent = scale.exponent;
        return size;
    }
    int k = 0;
    const double m = Fraction(e, k) * scale.mantissa;
    int j = 0;
    size.kind = 1;
    size.mantissa = Fraction(m, j);
    size.exponent = scale.exponent + k + j;
    divided.mantissa = size.mantissa;
    divided.exponent = size.exponent;
    return size;
}

} // namespace tarvex
