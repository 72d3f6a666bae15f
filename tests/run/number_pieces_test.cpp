// CountTokens against a count byte by byte, on every length across its
// block and run boundaries and at every offset of a buffer, so that the
// short tail it counts as one padded block ends at each place.
#include "run/number_pieces.h"

#include <gtest/gtest.h>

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

TEST(CountTokens, CountsLikeByteByByteAtEveryLengthAndOffset)
{
    // Whitespace of every kind, bytes that are not (0x1A, 0x80 and above
    // included), in runs long and short.
    const std::string alphabet = std::string(" \t\n\v\f\r12.e-\x1A\x80\xFF", 15);
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        std::string buffer(600, ' ');
        for (char& c : buffer)
            c = alphabet[random() % (round % 2 == 0 ? alphabet.size() : 3)];
        for (std::size_t length = 0; length <= 530; ++length) {
            const std::size_t offset = (length * 7 + static_cast<std::size_t>(round)) % 64;
            const std::string text = buffer.substr(offset, length);
            const Counted expected = CountByteByByte(text);
            std::uint64_t feeds = 3;
            const std::uint64_t tokens = tarvex::CountTokens(buffer.data() + offset, buffer.data() + offset + length, feeds);
            ASSERT_EQ(tokens, expected.tokens) << "length " << length << " offset " << offset << " round " << round;
            ASSERT_EQ(feeds, 3 + expected.feeds) << "length " << length << " offset " << offset << " round " << round;
        }
    }
}

} // namespace
