// CountTokens and FindWhitespace against a pass byte by byte, on every
// length across their block and run boundaries and at many offsets of a
// buffer, so that the short tail they take as one padded block ends at each
// place.
#include "run/number_pieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

struct Counted {
    std::uint64_t tokens = 0;
    std::uint64_t feeds = 0;
};

Counted CountByteByByte(const std::string& text)
{
    Counted counted;
    bool spaceBefore = true;
    for (const char c : text) {
        const bool space = tarvex::IsWhitespace(c);
        counted.tokens += spaceBefore && !space;
        counted.feeds += c == '\n';
        spaceBefore = space;
    }
    return counted;
}

TEST(NumberPieces, CountAndFindLikeByteByByteAtEveryLengthAndOffset)
{
    // Whitespace of every kind, bytes that are not (0x1A, 0x80 and above
    // included), in runs long and short.
    const std::string alphabet = std::string(" \t\n\v\f\r12.e-\x1A\x80\xFF", 15);
    std::mt19937 random(7);
    for (int round = 0; round < 21; ++round) {
        std::string buffer(600, ' ');
        // Mixed bytes, whitespace only, or long words with rare spaces.
        for (char& c : buffer) {
            if (round % 3 == 0)
                c = alphabet[random() % alphabet.size()];
            else if (round % 3 == 1)
                c = alphabet[random() % 3];
            else
                c = random() % 40 == 0 ? alphabet[random() % 6] : '7';
        }
        for (std::size_t length = 0; length <= 530; ++length) {
            const std::size_t offset = (length * 7 + static_cast<std::size_t>(round)) % 64;
            const std::string text = buffer.substr(offset, length);
            const Counted expected = CountByteByByte(text);
            std::uint64_t feeds = 3;
            const std::uint64_t tokens = tarvex::CountTokens(buffer.data() + offset, buffer.data() + offset + length, feeds);
            ASSERT_EQ(tokens, expected.tokens) << "length " << length << " offset " << offset << " round " << round;
            ASSERT_EQ(feeds, 3 + expected.feeds) << "length " << length << " offset " << offset << " round " << round;
            const char* const first = buffer.data() + offset;
            ASSERT_EQ(tarvex::FindWhitespace(first, first + length),
                      std::find_if(first, first + length, tarvex::IsWhitespace))
                << "length " << length << " offset " << offset << " round " << round;
        }
    }
}

} // namespace
