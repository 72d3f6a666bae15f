#include "run/number_format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tarvex {

namespace {

constexpr std::uint64_t kSignBit = 0x8000000000000000u;
constexpr std::uint64_t kQuietBit = 0x0008000000000000u;
// The NaN that invalid operations such as 0/0 produce.
constexpr std::uint64_t kIndefinite = 0xFFF8000000000000u;

char* Append(char* out, const char* text)
{
    const std::size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    return out + length;
}

} // namespace

int SignificantDigits(int precision)
{
    if (precision < 0)
        return 6;
    if (precision == 0)
        return 1;
    return precision < 15 ? precision : 15;
}

std::size_t FormatNumber(double value, int precision, char* out)
{
    const int d = SignificantDigits(precision);
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    char* p = out;
    if ((bits & kSignBit) != 0 && value != 0.0)
        *p++ = '-';
    if (std::isnan(value)) {
        const char* text = bits == kIndefinite ? "1.#IND" : (bits & kQuietBit) != 0 ? "1.#QNAN" : "1.#SNAN";
        return static_cast<std::size_t>(Append(p, text) - out);
    }
    if (std::isinf(value))
        return static_cast<std::size_t>(Append(p, "1.#INF") - out);
    if (value == 0.0) {
        *p++ = '0';
        return static_cast<std::size_t>(p - out);
    }

    // Round to d significant digits: "D.DDDe+XX" gives the digits and the
    // decimal exponent of the rounded value.
    char scientific[40];
    const std::to_chars_result r =
        std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value), std::chars_format::scientific, d - 1);
    char digits[15];
    digits[0] = scientific[0];
    std::memcpy(digits + 1, scientific + 2, static_cast<std::size_t>(d - 1));
    // The exponent: a sign and two or three digits after the 'e'.
    const char* e = static_cast<const char*>(std::memchr(scientific, 'e', static_cast<std::size_t>(r.ptr - scientific)));
    int exponent = 0;
    for (const char* digit = e + 2; digit != r.ptr; ++digit)
        exponent = exponent * 10 + (*digit - '0');
    if (e[1] == '-')
        exponent = -exponent;
    int kept = d; // digits up to the last non-zero one
    while (kept > 1 && digits[kept - 1] == '0')
        --kept;

    if (exponent < -4 || exponent >= d) {
        *p++ = digits[0];
        if (kept > 1) {
            *p++ = '.';
            std::memcpy(p, digits + 1, static_cast<std::size_t>(kept - 1));
            p += kept - 1;
        }
        *p++ = 'e';
        *p++ = exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        *p++ = static_cast<char>('0' + magnitude / 100);
        *p++ = static_cast<char>('0' + magnitude / 10 % 10);
        *p++ = static_cast<char>('0' + magnitude % 10);
    } else if (exponent >= 0) {
        const int integerDigits = exponent + 1;
        std::memcpy(p, digits, static_cast<std::size_t>(integerDigits));
        p += integerDigits;
        if (kept > integerDigits) {
            *p++ = '.';
            std::memcpy(p, digits + integerDigits, static_cast<std::size_t>(kept - integerDigits));
            p += kept - integerDigits;
        }
    } else {
        *p++ = '0';
        *p++ = '.';
        for (int i = -1; i > exponent; --i)
            *p++ = '0';
        std::memcpy(p, digits, static_cast<std::size_t>(kept));
        p += kept;
    }
    return static_cast<std::size_t>(p - out);
}

std::string FormatNumber(double value, int precision)
{
    char text[kMaxFormattedLength];
    return std::string(text, FormatNumber(value, precision, text));
}

} // namespace tarvex
