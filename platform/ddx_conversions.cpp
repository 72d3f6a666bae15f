#include "platform/ddx_conversions.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace tarvex {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipBlanks(std::string_view text, std::size_t i)
{
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return i;
}

bool OnlyBlanksFrom(std::string_view text, std::size_t i)
{
    return SkipBlanks(text, i) == text.size();
}

std::size_t SkipDigits(std::string_view text, std::size_t i)
{
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    return i;
}

// A decimal number already checked against the field's grammar, taken apart.
struct DecimalText {
    bool negative = false;
    std::string_view integerDigits;
    std::string_view fractionDigits;
    bool exponentNegative = false;
    std::string_view exponentDigits; // empty when there is no exponent
};

// The power of ten of the number's leading digit, saturated far beyond the
// range of double. Only used to tell an overflow from an underflow.
long DecimalOrder(const DecimalText& d)
{
    constexpr long kFar = 1'000'000;
    long exponent = 0;
    for (char c : d.exponentDigits) {
        exponent = exponent * 10 + (c - '0');
        if (exponent > kFar)
            exponent = kFar;
    }
    if (d.exponentNegative)
        exponent = -exponent;
    long position = static_cast<long>(d.integerDigits.size());
    for (char c : d.integerDigits) {
        if (c != '0')
            return exponent + position - 1;
        --position;
    }
    for (char c : d.fractionDigits) {
        --position;
        if (c != '0')
            return exponent + position;
    }
    return 0; // all zeros: never out of range
}

// Rounds the decimal number to the nearest double; past the range it becomes an
// infinity of its sign, and below the smallest normal double it becomes 0.
double ToDouble(const DecimalText& d)
{
    // from_chars takes neither a leading '+' nor the letter d as exponent: hand
    // it the digits with a plain 'e'. The field's text limit bounds the length.
    char buffer[2 * kNumericFieldChars + 8];
    std::size_t n = 0;
    for (char c : d.integerDigits)
        buffer[n++] = c;
    if (!d.fractionDigits.empty()) {
        buffer[n++] = '.';
        for (char c : d.fractionDigits)
            buffer[n++] = c;
    }
    if (!d.exponentDigits.empty()) {
        buffer[n++] = 'e';
        if (d.exponentNegative)
            buffer[n++] = '-';
        for (char c : d.exponentDigits)
            buffer[n++] = c;
    }
    double magnitude = 0.0;
    const auto result = std::from_chars(buffer, buffer + n, magnitude, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        magnitude = DecimalOrder(d) > 0 ? HUGE_VAL : 0.0;
    else if (std::fpclassify(magnitude) == FP_SUBNORMAL)
        magnitude = 0.0;
    return d.negative ? -magnitude : magnitude;
}

} // namespace

bool ParseFieldInt(std::string_view text, int& value)
{
    text = text.substr(0, std::min(text.size(), kNumericFieldChars));
    const std::size_t start = SkipBlanks(text, 0);
    std::size_t i = start;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t digitsEnd = SkipDigits(text, i);
    // Without digits nothing is converted, not even the sign.
    const std::size_t end = digitsEnd == i ? start : digitsEnd;
    if (!OnlyBlanksFrom(text, end))
        return false;

    constexpr long long kSaturated = 1LL << 31; // one past INT_MAX, = -INT_MIN
    long long magnitude = 0;
    for (std::size_t k = i; k < digitsEnd; ++k) {
        magnitude = magnitude * 10 + (text[k] - '0');
        if (magnitude > kSaturated)
            magnitude = kSaturated;
    }
    long long converted = negative ? -magnitude : magnitude;
    if (converted > INT_MAX)
        converted = INT_MAX;
    if (converted == 0 && (start == text.size() || text[start] != '0'))
        return false;
    value = static_cast<int>(converted);
    return true;
}

bool ParseFieldFloat(std::string_view text, float& value)
{
    text = text.substr(0, std::min(text.size(), kNumericFieldChars));
    const std::size_t start = SkipBlanks(text, 0);
    std::size_t i = start;
    DecimalText d;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        d.negative = text[i] == '-';
        ++i;
    }
    const std::size_t integerEnd = SkipDigits(text, i);
    d.integerDigits = text.substr(i, integerEnd - i);
    std::size_t end = integerEnd;
    if (end < text.size() && text[end] == '.') {
        const std::size_t fractionEnd = SkipDigits(text, end + 1);
        d.fractionDigits = text.substr(end + 1, fractionEnd - end - 1);
        end = fractionEnd;
    }
    // Digits may be missing on one side of the point, not on both; without
    // any digit nothing is converted and the text is not a number.
    if (d.integerDigits.empty() && d.fractionDigits.empty())
        return false;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E' || text[end] == 'd' || text[end] == 'D')) {
        std::size_t k = end + 1;
        bool exponentNegative = false;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) {
            exponentNegative = text[k] == '-';
            ++k;
        }
        const std::size_t exponentEnd = SkipDigits(text, k);
        if (exponentEnd > k) { // a letter without digits is not part of the number
            d.exponentNegative = exponentNegative;
            d.exponentDigits = text.substr(k, exponentEnd - k);
            end = exponentEnd;
        }
    }
    if (!OnlyBlanksFrom(text, end))
        return false;
    const double converted = ToDouble(d);
    if (converted == 0.0 && text[start] != '0')
        return false;
    value = static_cast<float>(converted);
    return true;
}

bool ParseFieldNonFinite(std::string_view text, float& value)
{
    text = text.substr(0, std::min(text.size(), kNumericFieldChars));
    const std::size_t start = SkipBlanks(text, 0);
    std::size_t end = text.size();
    while (end > start && IsBlank(text[end - 1]))
        --end;
    const std::string_view word = text.substr(start, end - start);
    struct Form {
        std::string_view text;
        std::uint32_t bits;
    };
    // The float of each text, widened to double, is written with that text
    // again (a signalling NaN excepted: widening makes it quiet).
    static constexpr Form kForms[] = {
        {"1.#INF", 0x7F800000u},   {"-1.#INF", 0xFF800000u}, {"-1.#IND", 0xFFC00000u},  {"1.#QNAN", 0x7FC00000u},
        {"-1.#QNAN", 0xFFC00001u}, {"1.#SNAN", 0x7FA00000u}, {"-1.#SNAN", 0xFFA00000u},
    };
    for (const Form& form : kForms) {
        if (word == form.text) {
            value = std::bit_cast<float>(form.bits);
            return true;
        }
    }
    return false;
}

std::string FormatFieldInt(long value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string FormatFieldFloat(double value, int precision)
{
    if (!std::isfinite(value)) {
        // The texts of the solution file, so that the field, tarvex-solve
        // and the file agree: the C run-time's forms on the platform the
        // program comes from.
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
        const std::string sign = std::signbit(value) ? "-" : "";
        if (std::isinf(value))
            return sign + "1.#INF";
        if (bits == 0xFFF8000000000000u) // the NaN of an invalid operation such as 0 / 0
            return "-1.#IND";
        return sign + ((bits & 0x0008000000000000u) != 0 ? "1.#QNAN" : "1.#SNAN");
    }
    // %g never needs more than the precision, a sign, a point and an exponent.
    char buffer[160];
    precision = std::clamp(precision, 0, 120);
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    std::string text(buffer, result.ptr);
    // The exponent gets at least three digits: e+06 becomes e+006.
    const std::size_t e = text.find('e');
    if (e != std::string::npos) {
        const std::size_t digits = text.size() - (e + 2);
        if (digits < 3)
            text.insert(e + 2, 3 - digits, '0');
    }
    return text;
}

} // namespace tarvex
