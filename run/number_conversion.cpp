#include "run/number_conversion.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace tarvex {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal exponent of the first non-zero digit of the parsed number
// [first, last), sign already removed. Only used to tell an overflow from an
// underflow, which lie hundreds of powers of ten apart, so the explicit
// exponent is clamped.
long long DecimalMagnitude(const char* first, const char* last)
{
    const char* p = first;
    while (p != last && *p == '0')
        ++p;
    long long magnitude = 0;
    const char* integerStart = p;
    while (p != last && IsDigit(*p))
        ++p;
    if (p != integerStart) {
        magnitude = (p - integerStart) - 1;
        if (p != last && *p == '.')
            ++p;
        while (p != last && IsDigit(*p))
            ++p;
    } else {
        if (p != last && *p == '.')
            ++p;
        long long zeros = 0;
        while (p != last && *p == '0') {
            ++p;
            ++zeros;
        }
        magnitude = -(zeros + 1);
        while (p != last && IsDigit(*p))
            ++p;
    }
    if (p != last && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p != last && (*p == '+' || *p == '-'))
            negative = *p++ == '-';
        long long exponent = 0;
        for (; p != last && IsDigit(*p); ++p)
            if (exponent < 1000000)
                exponent = exponent * 10 + (*p - '0');
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude;
}

} // namespace

double NumberTextValue(const char* first, const char* last)
{
    // std::from_chars takes a minus sign but no plus sign.
    const char* start = first != last && *first == '+' ? first + 1 : first;
    const bool negative = start != last && *start == '-';
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(start, last, value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument)
        return 0.0;
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves value alone here; decide the direction ourselves.
        const char* digits = negative ? start + 1 : start;
        const double magnitude =
            DecimalMagnitude(digits, result.ptr) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -magnitude : magnitude;
    }
    if (std::fpclassify(value) == FP_SUBNORMAL)
        return std::copysign(0.0, value);
    return value;
}

} // namespace tarvex
