// Where the quotient a / e may be taken from the reciprocal y = RN(1 / e):
// q = RN(a * y), r = RN(a - q * e) (one fused multiply-add), q' = RN(q + r * y)
// (another) gives RN(a / e) bit for bit when
//     |a| >= 2^-969,  2^-1021 <= |e| <= 2^1021,  2^-1021 <= |a / e| < 2^1023
// (no intermediate value underflows or overflows there). That range has been
// checked against true division exhaustively over all significand pairs of
// small emulated formats and on billions of random and adversarial binary64
// pairs; no published proof covers every case, so tests/core holds the
// kernels to true division at its edges.
//
// The kernels test two things instead, both cheap:
//   - the divisor, once per row and step: 2^-100 <= |e| <= 2^1021;
//   - the rounded product q, per element: 2^-868 <= |q| < 2^1022.
// With y = (1 / e)(1 + d1) and q = a y (1 + d2), |d1|, |d2| <= 2^-53 (q is
// normal), |a / e| lies within a factor 1 +- 2^-51 of |q|, so:
//   |a / e| >= 2^-868 (1 - 2^-51) > 2^-1021,
//   |a / e| <  2^1022 (1 + 2^-51) < 2^1023,
//   |a| = |a / e| |e| >= 2^-968 (1 - 2^-51) > 2^-969.
// An overflowing or underflowing product fails the test on q; a NaN fails it
// too where the kernel tests the bit pattern of |q| (AVX2) and is caught
// separately where it compares values. Everything else takes a true division.
#pragma once

#include <cmath>

namespace tarvex {

inline constexpr double kFastDivisorMin = 0x1p-100;
inline constexpr double kFastDivisorMax = 0x1p1021;
inline constexpr double kFastProductMin = 0x1p-868;
inline constexpr double kFastProductLimit = 0x1p1022; // exclusive

// False for zeros, infinities and NaNs as well.
inline bool IsFastDivisor(double e)
{
    const double m = std::fabs(e);
    return m >= kFastDivisorMin && m <= kFastDivisorMax;
}

inline bool IsFastProduct(double q)
{
    const double m = std::fabs(q);
    return m >= kFastProductMin && m < kFastProductLimit;
}

} // namespace tarvex
