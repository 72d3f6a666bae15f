// The reading and writing rules of the data files, transcribed plainly: a
// number scanned one character at a time and converted by strtod, a value
// written by printf's %.15g with the exponent widened to three digits. The
// yardstick for the differential test and the fuzz targets; slow and obvious
// on purpose. strtod and printf follow the C locale, which a test process
// keeps unless it sets another one.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace literal {

inline bool IsSpace(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The most characters one read may take.
inline constexpr std::size_t kReadWindow = 28;

class Reader {
public:
    enum class State { Good, AtEnd, Failed };
    enum class Failure { None, EndOfContent, NotANumber, TooLong };

    // The reader over the bytes of a file: nothing after the byte 0x1A is
    // content, and a UTF-8 byte order mark at the start is skipped.
    explicit Reader(std::string_view content) : m_text(content.substr(0, content.find('\x1A')))
    {
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF")
            m_position = 3;
        m_firstPosition = m_position;
    }

    bool Read(double& target)
    {
        m_taken = 0;
        if (m_state != State::Good)
            return Fail(Failure::EndOfContent);
        const std::size_t start = m_position;
        while (m_position < m_text.size() && IsSpace(m_text[m_position]))
            ++m_position;
        // A read that starts after whitespace (or at the start) starts a word.
        if (m_position != start || start == m_firstPosition) {
            m_wordNumbers = 0;
            m_wordStart = m_position;
        }
        m_readStart = m_position;
        if (m_position == m_text.size())
            return Fail(Failure::EndOfContent);
        std::string text;
        bool point = false, letter = false, exponentDigit = false, mantissaDigit = false;
        while (text.size() < kReadWindow) {
            if (m_position == m_text.size()) {
                m_state = State::AtEnd;
                break;
            }
            const char c = m_text[m_position];
            if ((c == '+' || c == '-') && (text.empty() || (letter && !exponentDigit))) {
            } else if (c == '.' && !point && !letter) {
                point = true;
            } else if ((c == 'e' || c == 'E') && !letter) {
                letter = true;
            } else if (IsDigit(c)) {
                (letter ? exponentDigit : mantissaDigit) = true;
            } else {
                break;
            }
            text += c;
            ++m_position;
        }
        if (letter && !exponentDigit) {
            text.pop_back();
            --m_position;
            if (m_state == State::AtEnd)
                m_state = State::Good;
        }
        m_taken = text.size();
        if (!text.empty()) {
            target = std::strtod(text.c_str(), nullptr);
            if (std::fabs(target) < DBL_MIN)
                target = std::copysign(0.0, target);
        }
        if (!mantissaDigit)
            return Fail(Failure::NotANumber);
        if (text.size() == kReadWindow)
            return Fail(Failure::TooLong);
        ++m_numbersRead;
        ++m_wordNumbers;
        return true;
    }

    State GetState() const { return m_state; }
    Failure GetFailure() const { return m_failure; }
    // Characters the last read took into its number.
    std::size_t Taken() const { return m_taken; }
    std::uint64_t NumbersRead() const { return m_numbersRead; }
    // The numbers earlier reads took from the word the last read went on
    // with: a failure in a word names the place where the word began. The
    // run keeps kKeptBehind bytes before a failing read; of a word longer
    // than that before it, only the failing read's place is named (0).
    static constexpr std::size_t kKeptBehind = 24;
    std::uint64_t WordNumbers() const { return m_readStart - m_wordStart > kKeptBehind ? 0 : m_wordNumbers; }
    // The line (from 1) of the first failure; an end of content right after
    // a final line end counts on the line that line end closes.
    std::uint64_t FailureLine() const { return m_failureLine; }

private:
    bool Fail(Failure failure)
    {
        m_state = State::Failed;
        if (m_failure == Failure::None) {
            m_failure = failure;
            std::uint64_t lineFeeds = 0;
            for (std::size_t i = 0; i < m_position; ++i)
                lineFeeds += m_text[i] == '\n';
            m_failureLine = lineFeeds + 1;
            if (failure == Failure::EndOfContent && lineFeeds > 0 && m_position == m_text.size() &&
                m_text.back() == '\n')
                --m_failureLine;
        }
        return false;
    }

    std::string_view m_text;
    std::size_t m_position = 0;
    std::size_t m_taken = 0;
    State m_state = State::Good;
    Failure m_failure = Failure::None;
    std::uint64_t m_numbersRead = 0;
    std::uint64_t m_wordNumbers = 0;
    std::size_t m_firstPosition = 0;
    std::size_t m_wordStart = 0;
    std::size_t m_readStart = 0;
    std::uint64_t m_failureLine = 0;
};

// The text of value in the solution file's number format, 15 digits.
inline std::string Text(double value)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const std::string sign = std::signbit(value) ? "-" : "";
    if (std::isnan(value)) {
        if (bits == 0xFFF8000000000000u)
            return "-1.#IND";
        return sign + ((bits & 0x0008000000000000u) ? "1.#QNAN" : "1.#SNAN");
    }
    if (std::isinf(value))
        return sign + "1.#INF";
    if (value == 0)
        return "0";
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    std::string s = text;
    const std::size_t e = s.find('e');
    if (e != std::string::npos && s.size() - e == 4) // e+dd: widen to e+0dd
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(e) + 2, '0');
    return s;
}

} // namespace literal
