// The output number format: the C conversion %g with a given number of
// significant digits, except that an exponent has at least three digits
// (1e-005, 1.23456789012346e+017), negative zero is written "0", and
// infinities and NaNs are written 1.#INF, -1.#INF, -1.#IND (the NaN of an
// invalid operation), 1.#QNAN and 1.#SNAN (with "-" when the sign bit is
// set). Independent of the locale: the point is always the decimal separator.
#pragma once

#include <cstddef>
#include <string>

namespace tarvex {

// Room enough for any text FormatNumber writes.
inline constexpr std::size_t kMaxFormattedLength = 32;

// The number of significant digits for a requested precision: at most 15; a
// precision of 0 gives 1, and a negative one the default 6, as in C.
int SignificantDigits(int precision);

// Writes the text of value with SignificantDigits(precision) significant
// digits to out (kMaxFormattedLength bytes, no terminating zero) and returns
// its length.
std::size_t FormatNumber(double value, int precision, char* out);

// The same text as a string.
std::string FormatNumber(double value, int precision);

} // namespace tarvex
