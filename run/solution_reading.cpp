#include "run/solution_reading.h"

#include "run/file_description.h"
#include "run/interrupted_calls.h"
#include "run/npy_format.h"
#include "run/number_scan.h"
#include "run/run_basics.h"

#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace tarvex {

namespace {

[[noreturn]] void Throw(std::string message, const char* fileName, int errorNumber = 0)
{
    DataFileFailure failure(std::move(message));
    failure.fileName = fileName;
    failure.errorNumber = errorNumber;
    throw DataFileError(failure);
}

// The value of the original form of an infinity or NaN, if word is one.
bool OriginalForm(std::string_view word, double& value)
{
    const bool negative = !word.empty() && word.front() == '-';
    if (negative)
        word.remove_prefix(1);
    const std::uint64_t sign = negative ? std::uint64_t{1} << 63 : 0;
    std::uint64_t bits = 0;
    if (word == "1.#INF")
        bits = 0x7FF0000000000000;
    else if (word == "1.#IND")
        bits = 0x7FF8000000000000; // -1.#IND: the NaN of 0/0
    else if (word == "1.#QNAN")
        bits = negative ? 0x7FF8000000000001 : 0x7FF8000000000000; // not -1.#IND's
    else if (word == "1.#SNAN")
        bits = 0x7FF0000000000001;
    else
        return false;
    value = std::bit_cast<double>(sign | bits);
    return true;
}

// The value of a word of the text: a number as strtod reads it, or a form
// of an infinity or NaN.
bool WordValue(std::string_view word, double& value)
{
    if (OriginalForm(word, value))
        return true;
    std::string_view digits = word;
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-')
        digits.remove_prefix(1);
    const std::from_chars_result r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Out of range: strtod's infinity or zero of the sign, as from_chars
    // leaves value unchanged there.
    if (r.ec == std::errc::result_out_of_range && r.ptr == digits.data() + digits.size()) {
        const std::size_t exponent = digits.find_first_of("eE");
        const bool tiny = exponent != std::string_view::npos && digits.find('-', exponent) != std::string_view::npos;
        const bool negative = digits.front() == '-';
        value = tiny ? (negative ? -0.0 : 0.0)
                     : (negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
        return true;
    }
    return r.ec == std::errc() && r.ptr == digits.data() + digits.size();
}

} // namespace

Vector ReadSolutionContent(const char* fileName, std::string_view content)
{
    if (IsNpyFile(content)) {
        const DecodedNumbers decoded = DecodeNpy(content);
        if (!decoded.problem.empty())
            Throw("The " + DescribeFile("solution", fileName) + " " + decoded.problem + ".", fileName);
        Vector x(static_cast<int>(decoded.numbers.size()));
        std::copy(decoded.numbers.begin(), decoded.numbers.end(), x.m_data);
        return x;
    }
    std::vector<double> values;
    std::uint64_t line = 1;
    for (std::size_t at = 0; at < content.size();) {
        if (IsWhitespace(content[at])) {
            line += content[at] == '\n' ? 1 : 0;
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < content.size() && !IsWhitespace(content[end]))
            ++end;
        const std::string_view word = content.substr(at, end - at);
        double value = 0.0;
        if (!WordValue(word, value)) {
            const std::string shown(word.substr(0, 40));
            Throw("The " + DescribeFile("solution", fileName) + " holds text that is not a number at line " +
                      std::to_string(line) + ": \"" + shown + (word.size() > 40 ? "...\"" : "\"") + ".",
                  fileName);
        }
        values.push_back(value);
        at = end;
    }
    if (values.size() > static_cast<std::size_t>(INT32_MAX))
        Throw("The " + DescribeFile("solution", fileName) + " holds more numbers than a vector takes.", fileName);
    Vector x(static_cast<int>(values.size()));
    std::copy(values.begin(), values.end(), x.m_data);
    return x;
}

Vector ReadSolutionFile(const char* fileName)
{
    const int file = RetryOnInterrupt([&] { return ::open(fileName, O_RDONLY | O_CLOEXEC); });
    if (file < 0) {
        const int error = errno;
        Throw("Cannot open the " + DescribeFile("solution", fileName) + ": " + ::strerrordesc_np(error) + ".", fileName,
              error);
    }
    std::string content;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = RetryOnInterrupt([&] { return ::read(file, buffer, sizeof buffer); });
        if (got < 0) {
            const int error = errno;
            ::close(file);
            Throw("Cannot read the " + DescribeFile("solution", fileName) + ": " + ::strerrordesc_np(error) + ".",
                  fileName, error);
        }
        if (got == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(file);
    return ReadSolutionContent(fileName, content);
}

} // namespace tarvex
