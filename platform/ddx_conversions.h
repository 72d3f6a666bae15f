// The text rules of the dialog's numeric fields: how an edit field's text
// becomes an int or a float, and how those values are written back. Pure
// functions on UTF-8 text, without Qt and without the locale, so that they can
// be linked and fuzzed on their own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvex {

// Only this many characters of a numeric field take part in its conversion;
// the rest of the text is ignored.
inline constexpr std::size_t kNumericFieldChars = 31;

// Integer field: leading spaces and tabs, an optional sign, decimal digits
// (a value past the 32-bit range becomes the nearest limit), then nothing but
// spaces and tabs. A zero is accepted only when it is written starting with the
// digit 0, which turns away empty text, a sign alone, +0 and -0. Returns false
// and leaves value untouched when the text is not accepted.
bool ParseFieldInt(std::string_view text, int& value);

// Number field: leading spaces and tabs, an optional sign, digits with at most
// one decimal point (digits on at least one side of it), an optional exponent
// (e, E, d or D, an optional sign, at least one digit), then nothing but spaces
// and tabs. The value is rounded to double (past the range: an infinity; below
// the smallest normal double: 0) and then to float. A zero is accepted only
// when it is written starting with the digit 0. Returns false and leaves value
// untouched when the text is not accepted.
bool ParseFieldFloat(std::string_view text, float& value);

// The texts FormatFieldFloat writes for an infinity or a NaN (1.#INF,
// -1.#INF, -1.#IND, 1.#QNAN, -1.#QNAN, 1.#SNAN, -1.#SNAN), with spaces and
// tabs around as a number may have them, so that a field holding what the
// program wrote into it is taken back. The value is the float of that kind
// (a NaN of that sign and quiet bit; -1.#IND the NaN of 0 / 0). Any other
// text is not accepted: false, and value is left untouched.
bool ParseFieldNonFinite(std::string_view text, float& value);

// The integer in decimal, as "%ld" writes it.
std::string FormatFieldInt(long value);

// The value in the general format with the given number of significant digits,
// as "%.*g" writes it, except that an exponent has at least three digits
// (1.5e-010, 1.23457e+006). Infinities and NaNs are written as in the
// solution file: 1.#INF, -1.#INF, -1.#IND (the NaN of an invalid operation),
// 1.#QNAN and 1.#SNAN, with "-" when the sign bit is set. ParseFieldFloat
// takes none of these texts back; ParseFieldNonFinite takes them.
std::string FormatFieldFloat(double value, int precision);

// Significant digits of a float in a field and in a bounds text.
inline constexpr int kFloatFieldDigits = 6;

} // namespace tarvex
