// Scanning the text of input numbers: which bytes are whitespace, and how far
// the text of one number reaches. Pure functions over a byte range, with no
// I/O, so that a file can be scanned in pieces that are read (or split
// between threads) in any way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarvex {

// A number's text has at most this many characters; one more fails the read.
inline constexpr std::size_t kMaxNumberLength = 27;
// The scan of one number never looks at more bytes than this.
inline constexpr std::size_t kNumberScanWindow = kMaxNumberLength + 1;
// The byte that ends the readable content of an input file.
inline constexpr char kContentEndByte = 0x1A;

// The two whitespace classes come last, the line feed one after the space,
// so that a byte's whitespace and its line feed are each one comparison or
// one subtraction (the readers' loops run over every byte).
enum class CharClass : std::uint8_t { Other, Digit, Sign, Point, ExponentLetter, Space, LineFeed };
static_assert(static_cast<int>(CharClass::LineFeed) == static_cast<int>(CharClass::Space) + 1);

inline constexpr std::array<CharClass, 256> kCharClasses = [] {
    std::array<CharClass, 256> table{};
    for (int c = '0'; c <= '9'; ++c)
        table[c] = CharClass::Digit;
    table['+'] = table['-'] = CharClass::Sign;
    table['.'] = CharClass::Point;
    table['e'] = table['E'] = CharClass::ExponentLetter;
    for (int c = 0x09; c <= 0x0D; ++c)
        table[c] = CharClass::Space;
    table[' '] = CharClass::Space;
    table['\n'] = CharClass::LineFeed;
    return table;
}();

constexpr CharClass ClassOf(char c) { return kCharClasses[static_cast<unsigned char>(c)]; }

// Whitespace is 0x09 to 0x0D and the space. Bytes 0x80 and above are not.
constexpr bool IsWhitespace(char c)
{
    return ClassOf(c) >= CharClass::Space;
}

// Skips whitespace from first up to last; returns the first byte that is not
// whitespace (or last) and adds the line feeds passed over to lineFeeds.
constexpr const char* SkipWhitespace(const char* first, const char* last, std::uint64_t& lineFeeds)
{
    for (; first != last; ++first) {
        const CharClass k = ClassOf(*first);
        if (k < CharClass::Space)
            break;
        lineFeeds += static_cast<std::uint8_t>(k) - static_cast<std::uint8_t>(CharClass::Space);
    }
    return first;
}

// How far the text of one number reaches.
struct NumberScan {
    std::size_t length = 0;        // characters of the text, after any give-back
    bool hasMantissaDigit = false; // a digit before the exponent letter
    bool reachedEnd = false;       // the text runs up to `last`, nothing given back
    bool gaveBack = false;         // a dangling exponent letter or sign was given back

    // A read fails without a mantissa digit or with a text of the full window.
    constexpr bool Fails() const { return !hasMantissaDigit || length == kNumberScanWindow; }
};

// Scans the number whose first character is at first. [first, last) holds at
// least kNumberScanWindow bytes, or else last is the end of the readable
// content. Characters are taken while fewer than kNumberScanWindow have been:
// a sign when the text is empty or right after the exponent letter (before
// any exponent digit), a point before any point or exponent letter, one
// exponent letter (even with no digit before it), any digit. The first other
// character ends the text and is not taken. An exponent letter without a
// digit after it gives back the last character taken (the letter or the last
// sign after it), so that it starts the next read.
constexpr NumberScan ScanNumber(const char* first, const char* last)
{
    const std::size_t available = static_cast<std::size_t>(last - first);
    const std::size_t limit = available < kNumberScanWindow ? available : kNumberScanWindow;
    NumberScan scan;
    bool point = false;
    bool exponent = false;
    bool exponentDigit = false;
    std::size_t n = 0;
    for (; n < limit; ++n) {
        const CharClass k = ClassOf(first[n]);
        if (k == CharClass::Digit) {
            if (exponent)
                exponentDigit = true;
            else
                scan.hasMantissaDigit = true;
        } else if (k == CharClass::Sign) {
            if (n != 0 && !(exponent && !exponentDigit))
                break;
        } else if (k == CharClass::Point) {
            if (point || exponent)
                break;
            point = true;
        } else if (k == CharClass::ExponentLetter) {
            if (exponent)
                break;
            exponent = true;
        } else {
            break;
        }
    }
    // Stopping at the end of the window is not reaching the end of content:
    // the 28th character is taken without looking past it.
    scan.reachedEnd = n == available && n < kNumberScanWindow;
    if (exponent && !exponentDigit) {
        --n;
        scan.gaveBack = true;
        scan.reachedEnd = false;
    }
    scan.length = n;
    return scan;
}

} // namespace tarvex
