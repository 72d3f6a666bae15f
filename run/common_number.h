// The reading of a common number in one pass, beside the full scan
// (run/number_scan.h) and conversion (run/number_conversion.h) that decide
// every other text. Pure, no I/O.
#pragma once

#include "run/number_scan.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <system_error>

namespace tarvex {

inline bool IsDigitByte(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// The common case in one pass: a text that std::from_chars takes whole, up
// to whitespace (or the end of the content), is exactly the text ScanNumber
// would take, with the value NumberTextValue would give. Anything else (a
// dangling exponent, "1-2", a long or out-of-range number, "inf", a word)
// returns false and takes the full scan. p is the number's first
// character; available is the end of the bytes at hand, which hold the whole
// scan window after p or else end where the readable content ends.
inline bool ReadCommonNumber(const char* p, const char* available, double& value, std::size_t& length,
                             bool& reachedEnd)
{
    const std::size_t room = static_cast<std::size_t>(available - p);
    const char* last = p + (room < kNumberScanWindow ? room : kNumberScanWindow);
    // One sign at most. The magnitude is converted and the sign put on it
    // without a branch: correct rounding is symmetric, so that is the value
    // of the signed text, and half of the numbers of a typical file are
    // negative, which a branch on the sign would often guess wrong.
    const bool negative = *p == '-';
    const char* digits = p + (negative || *p == '+');
    // from_chars also reads "inf" and "nan", which are not numbers here.
    if (digits == last || !(IsDigitByte(*digits) || *digits == '.'))
        return false;
    // A whole number of up to 15 digits up to whitespace (the indices of a
    // sparse file, integer data) is a double exactly: its value without the
    // general conversion, the same bits.
    {
        const char* q = digits;
        std::uint64_t whole = 0;
        while (q != last && q - digits < 15 && IsDigitByte(*q))
            whole = whole * 10 + static_cast<std::uint64_t>(*q++ - '0');
        if (q != digits && q != last && IsWhitespace(*q)) {
            const double exact = static_cast<double>(whole);
            value = std::bit_cast<double>(std::bit_cast<std::uint64_t>(exact) ^ (std::uint64_t{negative} << 63));
            length = static_cast<std::size_t>(q - p);
            reachedEnd = false;
            return true;
        }
    }
    double v;
    const std::from_chars_result result = std::from_chars(digits, last, v, std::chars_format::general);
    if (result.ec != std::errc())
        return false; // out of range (or no number): the full way decides
    v = std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) ^ (std::uint64_t{negative} << 63));
    if (result.ptr == last) {
        // Up to the end of the window: a number only where the content ends
        // there, short of the 28th character.
        if (result.ptr != available || room >= kNumberScanWindow)
            return false;
    } else if (!IsWhitespace(*result.ptr)) {
        return false;
    }
    length = static_cast<std::size_t>(result.ptr - p);
    reachedEnd = result.ptr == available;
    value = std::fpclassify(v) == FP_SUBNORMAL ? std::copysign(0.0, v) : v;
    return true;
}

} // namespace tarvex
