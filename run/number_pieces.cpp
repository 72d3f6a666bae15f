#include "run/number_pieces.h"

#include "run/common_number.h"
#include "run/number_conversion.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tarvex {

namespace {

// The same set as IsWhitespace, as 0 or 1 and written so that loops over it
// vectorise.
inline unsigned IsSpaceByte(unsigned char c) { return (c == ' ') | (static_cast<unsigned char>(c - 0x09) < 5); }

// CountTokens works on 16 bytes at a time, written with the compilers'
// vector extensions (GCC and clang): the loop then runs on whole vectors
// whatever the optimiser decides, and a build that traces every scalar
// comparison (the fuzz targets) traces none per byte.
using ByteBlock = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t kCountBlock = sizeof(ByteBlock);

inline ByteBlock LoadBlock(const unsigned char* p)
{
    ByteBlock block;
    std::memcpy(&block, p, sizeof block);
    return block;
}

// 0xFF where a byte is whitespace (IsSpaceByte), 0 elsewhere.
inline ByteBlock SpaceBytes(ByteBlock c)
{
    return reinterpret_cast<ByteBlock>((c == ' ') | (static_cast<ByteBlock>(c - 0x09) < 5));
}

// The sum of a block's 16 bytes: added in pairs into 16-bit lanes, and the
// lanes by one multiplication (at most 16 x 255, so no lane overflows).
inline std::uint64_t SumBytes(ByteBlock block)
{
    std::uint64_t half[2];
    std::memcpy(half, &block, sizeof half);
    constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
    const std::uint64_t lanes = (half[0] & kEvenBytes) + ((half[0] >> 8) & kEvenBytes) + (half[1] & kEvenBytes) +
                                ((half[1] >> 8) & kEvenBytes);
    return (lanes * 0x0001000100010001ull) >> 48;
}

// The index of the first byte in memory order that is not zero in a word
// loaded from memory (word != 0).
inline std::size_t FirstByteSet(std::uint64_t word)
{
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::size_t>(std::countr_zero(word)) / 8;
    else
        return static_cast<std::size_t>(std::countl_zero(word)) / 8;
}

// Adds the tokens that start in the `blocks` blocks from p and their line
// feeds (p[-1] is read too). A lane of the counters takes one count a
// block, so runs of at most 255 blocks.
inline void CountBlocks(const unsigned char* p, std::size_t blocks, std::uint64_t& tokens, std::uint64_t& feeds)
{
    while (blocks > 0) {
        const std::size_t run = std::min<std::size_t>(blocks, 255);
        ByteBlock runTokens = {};
        ByteBlock runFeeds = {};
        for (std::size_t b = 0; b < run; ++b, p += kCountBlock) {
            const ByteBlock current = LoadBlock(p);
            runTokens += SpaceBytes(LoadBlock(p - 1)) & ~SpaceBytes(current) & 1;
            runFeeds += reinterpret_cast<ByteBlock>(current == '\n') & 1;
        }
        tokens += SumBytes(runTokens);
        feeds += SumBytes(runFeeds);
        blocks -= run;
    }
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
    const std::size_t blocks = (size - 1) / kCountBlock;
    CountBlocks(p + 1, blocks, tokens, feeds);
    const std::size_t done = 1 + blocks * kCountBlock;
    if (done < size) {
        // The last bytes, fewer than a block, as one whole block with the
        // byte before them in front and spaces after them (which start no
        // token): a short piece then costs one block, not a step a byte.
        unsigned char tail[kCountBlock + 1];
        std::memset(tail, ' ', sizeof tail);
        std::memcpy(tail, p + done - 1, size - done + 1);
        CountBlocks(tail + 1, 1, tokens, feeds);
    }
    lineFeeds += feeds;
    return tokens;
}

const char* FindWhitespace(const char* first, const char* last)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(first);
    std::size_t left = static_cast<std::size_t>(last - first);
    while (left > 0) {
        // A block, or the last bytes padded with bytes that are not
        // whitespace.
        ByteBlock block;
        if (left >= kCountBlock) {
            block = LoadBlock(p);
        } else {
            unsigned char tail[kCountBlock];
            std::memset(tail, 'x', sizeof tail);
            std::memcpy(tail, p, left);
            block = LoadBlock(tail);
        }
        std::uint64_t half[2];
        const ByteBlock spaces = SpaceBytes(block);
        std::memcpy(half, &spaces, sizeof half);
        if ((half[0] | half[1]) != 0) {
            const std::size_t index = half[0] != 0 ? FirstByteSet(half[0]) : 8 + FirstByteSet(half[1]);
            return reinterpret_cast<const char*>(p) + index;
        }
        const std::size_t step = std::min(left, kCountBlock);
        p += step;
        left -= step;
    }
    return last;
}

namespace {

// Reads the number at p, which is not whitespace, into the piece's next
// value as NumberReader::Read would, and moves p past it; false (the piece
// failed) when the read fails.
inline bool ReadNumber(const char*& p, const char* available, double* values, PieceRead& piece)
{
    std::size_t length;
    if (ReadCommonNumber(p, available, values[piece.numbers], length, piece.reachedEnd)) {
        ++piece.numbers;
        p += length;
        return true;
    }
    const NumberScan scan = ScanNumber(p, available);
    if (scan.Fails()) {
        piece.failed = true;
        return false;
    }
    values[piece.numbers++] = NumberTextValue(p, p + scan.length);
    p += scan.length;
    piece.reachedEnd = scan.reachedEnd;
    return true;
}

// The value of the digits of a word whose bytes are digit values (0 to 9,
// the first digit in the lowest byte): combined two, four and eight at a
// time.
inline std::uint64_t EightDigitsValue(std::uint64_t digits)
{
    std::uint64_t x = ((digits & 0x0F0F0F0F0F0F0F0Full) * 2561) >> 8;
    x = ((x & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
    return ((x & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
}

// The whole number of the 1 to 8 digits at p that whitespace ends, read
// from one 8-byte word without a branch on its length (the indices of a
// sparse file have lengths no branch predicts); false for any other text.
// p[0 .. 8] must be at hand.
inline bool ReadShortWholeNumber(const char* p, std::uint64_t& value, std::size_t& length)
{
    if constexpr (std::endian::native != std::endian::little)
        return false;
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    // Each byte's digit value, 0 to 9 for a digit; the high bits of the
    // bytes that are not digits.
    const std::uint64_t digits = word ^ 0x3030303030303030ull;
    const std::uint64_t others = ((digits + 0x0606060606060606ull) | digits) & 0xF0F0F0F0F0F0F0F0ull;
    length = others == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(others)) / 8;
    if (length == 0 || !IsWhitespace(p[length]))
        return false;
    // The digits moved to the top bytes, behind zeros.
    value = EightDigitsValue(digits << (8 * (8 - length)));
    return true;
}

// Adds the digits from q on to whole (as decimal digits after its own) and
// moves q past them, up to last: eight at a time from one 8-byte word where
// eight are at hand.
inline void TakeDigits(const char*& q, const char* last, std::uint64_t& whole)
{
    if constexpr (std::endian::native == std::endian::little) {
        while (last - q >= 8) {
            std::uint64_t word;
            std::memcpy(&word, q, sizeof word);
            const std::uint64_t digits = word ^ 0x3030303030303030ull;
            if ((((digits + 0x0606060606060606ull) | digits) & 0xF0F0F0F0F0F0F0F0ull) != 0)
                break;
            whole = whole * 100000000 + EightDigitsValue(digits);
            q += 8;
        }
    }
    while (q != last && IsDigitByte(*q))
        whole = whole * 10 + static_cast<std::uint64_t>(*q++ - '0');
}

// The number at p when it is a decimal of 1 to 19 digits, a point after
// the first or later or none, whose digits without the point make an
// integer of at most 2^53, that whitespace ends inside the scan window
// ("-0.123456789012345", "42"): that integer and the power of ten (at most
// 10^18) are doubles exactly, so one division gives the correctly rounded
// value, the bits std::from_chars gives (never subnormal). False for any
// other text, which the full way decides.
inline bool ReadShortDecimal(const char* p, const char* available, double& value, std::size_t& length)
{
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                              1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    const std::size_t room = static_cast<std::size_t>(available - p);
    const char* const last = p + std::min(room, kNumberScanWindow);
    const bool negative = *p == '-';
    const char* q = p + (negative || *p == '+');
    const char* const digits = q;
    std::uint64_t whole = 0;
    TakeDigits(q, last, whole);
    const std::size_t integerDigits = static_cast<std::size_t>(q - digits);
    if (integerDigits == 0)
        return false; // ".5", a sign alone, a word
    std::size_t fractionDigits = 0;
    if (q != last && *q == '.') {
        const char* const fraction = ++q;
        TakeDigits(q, last, whole);
        fractionDigits = static_cast<std::size_t>(q - fraction);
    }
    // (More than 19 digits may have wrapped round: never taken.)
    if (q == last || !IsWhitespace(*q) || integerDigits + fractionDigits > 19 || whole > (std::uint64_t{1} << 53))
        return false;
    const double magnitude = static_cast<double>(whole) / kPowersOfTen[fractionDigits];
    value = std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) ^ (std::uint64_t{negative} << 63));
    length = static_cast<std::size_t>(q - p);
    return true;
}

// Reads the number at p (not whitespace) as ReadNumber does, a short
// decimal on ReadShortDecimal's path.
inline bool ReadDecimalFirst(const char*& p, const char* available, double* values, PieceRead& piece)
{
    std::size_t length;
    if (ReadShortDecimal(p, available, values[piece.numbers], length)) {
        ++piece.numbers;
        piece.reachedEnd = false;
        p += length;
        return true;
    }
    return ReadNumber(p, available, values, piece);
}

// The numbers of [first, last), each read by readNumber (with ReadNumber's
// arguments and outcome), up to limit of them.
template <typename ReadOne>
PieceRead ReadEach(const char* first, const char* last, const char* available, double* values, std::uint64_t limit,
                   ReadOne readNumber)
{
    PieceRead piece;
    const char* p = first;
    while (piece.numbers < limit) {
        p = SkipWhitespace(p, last, piece.lineFeeds);
        if (p == last || !readNumber(p, available, values, piece))
            break;
    }
    piece.stop = p;
    return piece;
}

} // namespace

PieceRead ReadDecimalPiece(const char* first, const char* last, const char* available, double* values,
                           std::uint64_t limit)
{
    return ReadEach(first, last, available, values, limit,
                    [](const char*& p, const char* end, double* targets, PieceRead& piece) {
                        return ReadDecimalFirst(p, end, targets, piece);
                    });
}

PieceRead ReadPiece(const char* first, const char* last, const char* available, double* values, std::uint64_t limit)
{
    return ReadEach(first, last, available, values, limit,
                    [](const char*& p, const char* end, double* targets, PieceRead& piece) {
                        return ReadNumber(p, end, targets, piece);
                    });
}

PieceRead ReadEntryPiece(const char* first, const char* last, const char* available, double* values,
                         std::uint64_t limit, unsigned position)
{
    PieceRead piece;
    const char* p = first;
    while (piece.numbers < limit) {
        p = SkipWhitespace(p, last, piece.lineFeeds);
        if (p == last)
            break;
        std::uint64_t whole = 0;
        std::size_t length = 0;
        // A row's or a column's number: the whole number ReadCommonNumber
        // reads there, on a shorter path.
        if (position != 2 && available - p > 8 && ReadShortWholeNumber(p, whole, length)) {
            values[piece.numbers++] = static_cast<double>(whole);
            piece.reachedEnd = false;
            p += length;
        } else if (!ReadDecimalFirst(p, available, values, piece)) {
            break;
        }
        position = position == 2 ? 0 : position + 1;
    }
    piece.stop = p;
    return piece;
}

} // namespace tarvex
