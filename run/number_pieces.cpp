#include "run/number_pieces.h"

#include "run/number_conversion.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <system_error>

namespace tarvex {

namespace {

// The same set as IsWhitespace, as 0 or 1 and written so that loops over it
// vectorise.
inline unsigned IsSpaceByte(unsigned char c) { return (c == ' ') | (static_cast<unsigned char>(c - 0x09) < 5); }

inline bool IsDigitByte(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// The common case in one pass: a text that std::from_chars takes whole, up
// to whitespace (or the end of the content), is exactly the text ScanNumber
// would take, with the value NumberTextValue would give. Anything else (a
// dangling exponent, "1-2", a long or out-of-range number, "inf", a word)
// returns false and takes the full scan.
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

} // namespace

std::uint64_t CountTokens(const char* first, const char* last, std::uint64_t& lineFeeds)
{
    const std::size_t size = static_cast<std::size_t>(last - first);
    if (size == 0)
        return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(first);
    std::uint64_t tokens = IsSpaceByte(p[0]) ? 0 : 1;
    std::uint64_t feeds = p[0] == '\n';
    // Byte counters over runs of at most 255 bytes: the loop then works on
    // whole vectors of bytes, as fast as the bytes come from memory.
    for (std::size_t i = 1; i < size;) {
        const std::size_t end = std::min(size, i + 255);
        unsigned char runTokens = 0;
        unsigned char runFeeds = 0;
        for (; i < end; ++i) {
            runTokens += static_cast<unsigned char>(IsSpaceByte(p[i - 1]) & (IsSpaceByte(p[i]) ^ 1u));
            runFeeds += static_cast<unsigned char>(p[i] == '\n');
        }
        tokens += runTokens;
        feeds += runFeeds;
    }
    lineFeeds += feeds;
    return tokens;
}

PieceRead ReadPiece(const char* first, const char* last, const char* available, double* values, std::uint64_t limit)
{
    PieceRead piece;
    const char* p = first;
    while (piece.numbers < limit) {
        p = SkipWhitespace(p, last, piece.lineFeeds);
        if (p == last)
            break;
        std::size_t length;
        if (ReadCommonNumber(p, available, values[piece.numbers], length, piece.reachedEnd)) {
            ++piece.numbers;
            p += length;
            continue;
        }
        const NumberScan scan = ScanNumber(p, available);
        if (scan.Fails()) {
            piece.failed = true;
            break;
        }
        values[piece.numbers++] = NumberTextValue(p, p + scan.length);
        p += scan.length;
        piece.reachedEnd = scan.reachedEnd;
    }
    piece.stop = p;
    return piece;
}

} // namespace tarvex
