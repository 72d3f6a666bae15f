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

#include <bit>
#include <cmath>
#include <cstdint>

namespace tarvex {

inline constexpr double kFastDivisorMin = 0x1p-100;
inline constexpr double kFastDivisorMax = 0x1p1021;
inline constexpr double kFastProductMin = 0x1p-868;
inline constexpr double kFastProductLimit = 0x1p1022; // exclusive

// The fast tile kernels test a window of 1024 binades of that range, the
// one a single bit of (high half of q) - (high half of kFastWindowMin)
// decides, with integer operations that need no multiply-add pipe: a tile
// with a quotient of magnitude below 2^-512 or from 2^512 up takes the exact
// path, with the same bits, only slower.
inline constexpr double kFastWindowMin = 0x1p-512;
inline constexpr double kFastWindowLimit = 0x1p512; // exclusive
static_assert(kFastWindowMin >= kFastProductMin && kFastWindowLimit <= kFastProductLimit);

// Let h be the high 32 bits of q: its sign s in bit 31 and m, the high 32
// bits of |q|, below it. A non-negative double orders as its bit pattern,
// and the window's ends are powers of two whose low 32 bits are zero, so with
// L = kWindowLow and L + 2^30 their high halves
//     kFastWindowMin <= |q| < kFastWindowLimit  <=>  L <= m < L + 2^30,
// which fails for infinities and NaNs (m >= 0x7FF00000). Take
// x = (h - L) mod 2^32; L <= 2^30, so:
//   m >= L:  x = s 2^31 + (m - L) with m - L < 2^31, and bit 30 of x is
//            clear exactly where m - L < 2^30;
//   m < L:   x = s 2^31 + 2^32 - (L - m) mod 2^32 lies in [2^32 - L, 2^32)
//            (s = 0) or in [2^31 - L, 2^31) (s = 1), and 2^30 <= 2^31 - L,
//            so bit 30 of x is set.
// Bit 30 of x (kOutsideWindow) is thus clear exactly where q lies in the
// window, whatever its sign, and the OR of all x has it clear exactly where
// every product does.
//
// A kernel may test the corrected quotient q' = RN(q + r y) in the window
// instead of q (with e a fast divisor): q' in the window implies q in the
// fast product range, so q' = RN(a / e). For q outside that range:
//   - q = +-Inf or NaN (a infinite or NaN, or a y beyond the double range):
//     r = RN(a - q e) is NaN or has the sign of -q, and q' is NaN;
//   - q finite, |q| >= 2^1022: |a - q e| = |e| |a / e - q| <= 2^-51 |q e|,
//     so |r y| <= 2^-50 |q| and |q'| >= 2^1021 (or q' is infinite);
//   - |q| < 2^-868 (zeros and subnormals too): |a y - q| <= max(2^-1075,
//     2^-53 |q|) and |e y| <= 1 + 2^-53, so |r y| < 2^-920 and
//     |q'| < 2^-867;
// in each case q' lies outside the window.
inline constexpr std::uint32_t kWindowLow = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(kFastWindowMin) >> 32);
inline constexpr std::uint32_t kOutsideWindow = 1u << 30;
static_assert((std::bit_cast<std::uint64_t>(kFastWindowMin) & 0xFFFFFFFF) == 0 &&
              (std::bit_cast<std::uint64_t>(kFastWindowLimit) & 0xFFFFFFFF) == 0);
static_assert(std::bit_cast<std::uint64_t>(kFastWindowLimit) >> 32 == kWindowLow + kOutsideWindow &&
              kWindowLow <= kOutsideWindow);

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
