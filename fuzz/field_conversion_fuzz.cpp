// The dialog's integer and number fields over arbitrary text, against the
// C library in the C locale (strtol, strtod, printf's %ld and %.*g) wrapped
// in the fields' grammar: spaces and tabs around the number, at most 31
// characters taking part, d and D as exponent letters, a zero accepted only
// when written from the digit 0. A text that is not accepted leaves the
// value alone, and what a field shows reads back as what it shows.
//
// Input: the field's text. The same bytes, taken as a long, a double and a
// precision, also go through the writing side.
#include "fuzz_support.h"
#include "platform/ddx_conversions.h"

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using tarvex::kNumericFieldChars;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t Digits(std::string_view t, std::size_t i)
{
    while (i < t.size() && IsDigit(t[i]))
        ++i;
    return i;
}

bool BlanksFrom(std::string_view t, std::size_t i)
{
    while (i < t.size() && IsBlank(t[i]))
        ++i;
    return i == t.size();
}

// The integer field by its rules, with strtol doing the conversion.
bool ExpectedInt(std::string_view text, int& value)
{
    const std::string_view t = text.substr(0, kNumericFieldChars);
    std::size_t start = 0;
    while (start < t.size() && IsBlank(t[start]))
        ++start;
    std::size_t i = start;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    const std::size_t end = Digits(t, i);
    if (end == i || !BlanksFrom(t, end))
        return false;
    const long converted = std::strtol(std::string(t.substr(start, end - start)).c_str(), nullptr, 10);
    if (converted == 0 && t[start] != '0')
        return false;
    value = converted > INT_MAX ? INT_MAX : converted < INT_MIN ? INT_MIN : static_cast<int>(converted);
    return true;
}

// The number field by its rules, with strtod doing the conversion.
bool ExpectedFloat(std::string_view text, float& value)
{
    const std::string_view t = text.substr(0, kNumericFieldChars);
    std::size_t start = 0;
    while (start < t.size() && IsBlank(t[start]))
        ++start;
    std::size_t i = start;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    std::size_t end = Digits(t, i);
    bool digits = end > i;
    if (end < t.size() && t[end] == '.') {
        const std::size_t fraction = Digits(t, end + 1);
        digits = digits || fraction > end + 1;
        end = fraction;
    }
    if (!digits)
        return false;
    std::string number(t.substr(start, end - start));
    if (end < t.size() && (t[end] == 'e' || t[end] == 'E' || t[end] == 'd' || t[end] == 'D')) {
        std::size_t k = end + 1;
        if (k < t.size() && (t[k] == '+' || t[k] == '-'))
            ++k;
        if (Digits(t, k) > k) {
            number += 'e';
            number += t.substr(end + 1, Digits(t, k) - end - 1);
            end = Digits(t, k);
        }
    }
    if (!BlanksFrom(t, end))
        return false;
    double converted = std::strtod(number.c_str(), nullptr);
    if (std::fabs(converted) < DBL_MIN)
        converted = std::copysign(0.0, converted);
    if (converted == 0 && t[start] != '0')
        return false;
    value = static_cast<float>(converted);
    return true;
}

// %.*g with the exponent widened to at least three digits.
std::string WidenedG(double v, int precision)
{
    char text[512];
    std::snprintf(text, sizeof text, "%.*g", precision, v);
    std::string s = text;
    const std::size_t e = s.find('e');
    if (e != std::string::npos && s.size() - e == 4)
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(e) + 2, '0');
    return s;
}

void CheckInt(std::string_view text)
{
    int value = 12345, expected = 12345;
    const bool ok = tarvex::ParseFieldInt(text, value);
    const bool expectedOk = ExpectedInt(text, expected);
    FUZZ_CHECK(ok == expectedOk && value == expected, "integer field \"%s\": %d %d, the rules %d %d",
               fuzz::Printable(text).c_str(), ok, value, expectedOk, expected);
    if (ok) {
        // What the field then shows reads back as the same value.
        const std::string shown = tarvex::FormatFieldInt(value);
        int again = 0;
        FUZZ_CHECK(tarvex::ParseFieldInt(shown, again) && again == value, "integer %d shown as \"%s\"", value,
                   shown.c_str());
    }
}

void CheckFloat(std::string_view text)
{
    float value = 123.5f, expected = 123.5f;
    const bool ok = tarvex::ParseFieldFloat(text, value);
    const bool expectedOk = ExpectedFloat(text, expected);
    FUZZ_CHECK(ok == expectedOk && std::bit_cast<std::uint32_t>(value) == std::bit_cast<std::uint32_t>(expected),
               "number field \"%s\": %d %a, the rules %d %a", fuzz::Printable(text).c_str(), ok, value, expectedOk,
               expected);
    // The field shows 6 digits; what it shows reads back as a float that is
    // shown alike. Negative zero is the exception: a tiny negative number
    // such as -2e-272 becomes it, and "-0" is refused as a zero not written
    // from the digit 0. Such a value is never shown, as the run overwrites it.
    if (ok && std::isfinite(value) && !(value == 0.0f && std::signbit(value))) {
        const std::string shown = tarvex::FormatFieldFloat(value, tarvex::kFloatFieldDigits);
        float again = 0.0f;
        FUZZ_CHECK(tarvex::ParseFieldFloat(shown, again) &&
                       tarvex::FormatFieldFloat(again, tarvex::kFloatFieldDigits) == shown,
                   "number %a shown as \"%s\" reads back as %a", value, shown.c_str(), again);
    }
}

void CheckFormats(const std::uint8_t* data, std::size_t size)
{
    if (size < 8)
        return;
    long l;
    double d;
    std::memcpy(&l, data, 8);
    std::memcpy(&d, data, 8);
    char text[32];
    std::snprintf(text, sizeof text, "%ld", l);
    FUZZ_CHECK(tarvex::FormatFieldInt(l) == text, "%ld is written \"%s\"", l, tarvex::FormatFieldInt(l).c_str());
    const int precision = size > 8 ? data[8] % 40 : 6;
    const std::string shown = tarvex::FormatFieldFloat(d, precision);
    if (std::isfinite(d)) {
        FUZZ_CHECK(shown == WidenedG(d, precision), "%a at precision %d is written \"%s\", %%g gives \"%s\"", d,
                   precision, shown.c_str(), WidenedG(d, precision).c_str());
    } else {
        float untouched = 1.0f;
        FUZZ_CHECK(!tarvex::ParseFieldFloat(shown, untouched) && untouched == 1.0f, "\"%s\" of %a is accepted",
                   shown.c_str(), d);
        float own = 1.0f;
        FUZZ_CHECK(tarvex::ParseFieldNonFinite(shown, own) && !std::isfinite(own) &&
                       std::signbit(own) == std::signbit(d),
                   "\"%s\" of %a is not taken back", shown.c_str(), d);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckInt(text);
    CheckFloat(text);
    // Only the first 31 characters take part, whatever follows.
    if (size > kNumericFieldChars) {
        CheckInt(text.substr(0, kNumericFieldChars));
        CheckFloat(text.substr(0, kNumericFieldChars));
    }
    CheckFormats(data, size);
    return 0;
}
