// CountTokens and FindWhitespace against a pass byte by byte, on every
// length across their block and run boundaries and at many offsets of a
// buffer, so that the short tail they take as one padded block ends at each
// place. ReadEntryPiece and ReadDecimalPiece against ReadPiece on texts of
// every kind, cut at every length.
#include "run/number_pieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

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

struct EntryText {
    const char* name;
    std::string text;
};

std::vector<EntryText> EntryTexts()
{
    std::vector<EntryText> texts = {
        {"entries", "1 2 0.5\n3 4 -7\n10 200 3000\n"},
        {"eight_digit_indices", "12345678 87654321 1\n99999999 10000000 2\n"},
        {"longer_indices", "123456789 1234567890123456 2\n999999999999999 1 1\n"},
        {"leading_zeros_and_signs", "007 +3 1\n-2 0 1e2\n00000000 000000001 -0\n"},
        {"points_exponents_words", "1e3 2. .5\n1.0 2 x\n3 e 4\n"},
        {"other_whitespace", "1\t2\t3\r\n4\v5\f6\r\n  7   8\n\n9\n"},
        {"digits_running_into_text", "12a 3 4\n12-3 4 5\n1234567- 8 9\n"},
        // Decimals at the edges of the short conversion: 2^53 and one
        // more, 19 and 20 digits, 22 and 23 after the point, eight digits
        // in a run and one more, numbers filling the scan window and
        // running past it, forms that are not numbers here.
        {"decimals_at_their_limits",
         "9007199254740992 9007199254740993 -900719925474099.3 0.9007199254740993\n"
         "1234567890123456789 12345678901234567890 0.1234567890123456789 1.234567890123456789\n"
         "18446744073709551621 0.18446744073709551621 1844674407370955.1621\n"
         "0.0000000000000000000001 0.00000000000000000000001 -0.0000000000000000000000123\n"
         "12345678 123456789 0.12345678 0.123456789 12345678.12345678 -0.000000000000000\n"
         "1.00000000000000000000000000 1.000000000000000000000000000 1.0000000000000000000000000000\n"},
        {"decimals_of_other_forms", "-0 +0 -0.0 0. 5. -5. .5 -.5 +.5 1.5e3 1.5E-3 00.25 7\n"},
        {"decimals_of_the_solution_writer",
         "-0.123456789012345 0.987654321098765 -12345.6789012345 3.14159265358979 1e-300 -2.5e+300\n"
         "0.1 0.2 0.3 0.7 0.30000000000000004 123456.7890123456 0.9999999999999999 1.0000000000000002\n"},
    };
    // Texts that are no number here or read on only in part, each after a
    // number and before another (a read stops at the first that fails).
    const EntryText forms[] = {
        {"point_alone", "."},
        {"sign_alone", "-"},
        {"signs", "-+1"},
        {"dangling_exponent", "2.5e"},
        {"two_points", "1.5.3"},
        {"decimal_comma", "1,5"},
        {"original_infinity", "1.#INF"},
        {"original_nan", "-1.#IND"},
        {"point_then_sign", "3.-4"},
    };
    for (const EntryText& form : forms)
        texts.push_back({form.name, "0.25 " + form.text + " 7\n"});
    // Decimals of random lengths with the point at random places, and the
    // same digits with the point left out.
    std::mt19937_64 digits(5);
    for (const char* name : {"random_decimals_1", "random_decimals_2"}) {
        std::string text;
        for (int i = 0; i < 60; ++i) {
            const std::size_t length = 1 + digits() % 24;
            std::string figures;
            for (std::size_t d = 0; d < length; ++d)
                figures += static_cast<char>('0' + digits() % 10);
            const std::size_t point = digits() % 4 != 0 ? static_cast<std::size_t>(digits() % length) : length;
            if (digits() % 2)
                text += '-';
            text.append(figures, 0, point);
            if (point < length)
                text += '.';
            text.append(figures, point);
            text += digits() % 5 == 0 ? '\n' : ' ';
        }
        texts.push_back({name, text});
    }
    // Words of digits, signs, points and letters of random lengths.
    const std::string alphabet = "0123456789012345678901234567890123456789 \n+-.ex\t";
    std::mt19937 random(11);
    for (const char* name : {"random_1", "random_2", "random_3"}) {
        std::string text;
        for (int i = 0; i < 120; ++i)
            text += alphabet[random() % alphabet.size()];
        texts.push_back({name, text});
    }
    return texts;
}

class EntryPieceTest : public ::testing::TestWithParam<EntryText> {};

// Whether a read has ReadPiece's outcome, every number the same bits.
::testing::AssertionResult SameRead(const tarvex::PieceRead& read, const std::vector<double>& values,
                                    const tarvex::PieceRead& expected, const std::vector<double>& plain)
{
    if (read.numbers != expected.numbers || read.stop != expected.stop || read.lineFeeds != expected.lineFeeds ||
        read.failed != expected.failed || read.reachedEnd != expected.reachedEnd)
        return ::testing::AssertionFailure()
               << read.numbers << " numbers to a stop at " << static_cast<const void*>(read.stop) << ", "
               << read.lineFeeds << " line feeds, failed " << read.failed << ", end " << read.reachedEnd
               << "; ReadPiece: " << expected.numbers << ", " << static_cast<const void*>(expected.stop) << ", "
               << expected.lineFeeds << ", " << expected.failed << ", " << expected.reachedEnd;
    for (std::uint64_t i = 0; i < read.numbers; ++i)
        if (std::bit_cast<std::uint64_t>(values[i]) != std::bit_cast<std::uint64_t>(plain[i]))
            return ::testing::AssertionFailure() << "number " << i << " is " << values[i] << ", not " << plain[i];
    return ::testing::AssertionSuccess();
}

// The entry reading from each of an entry's positions, and the decimal
// reading, against ReadPiece.
TEST_P(EntryPieceTest, ReadsAsReadPieceAtEachPositionAndCut)
{
    const std::string& whole = GetParam().text;
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        // A block of its own, exactly the text's length: a read past it is
        // one a sanitizer sees.
        const std::vector<char> text(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        const char* const first = text.data();
        const char* const last = first + text.size();
        for (const std::uint64_t limit : {std::uint64_t{2}, std::uint64_t{1000}}) {
            std::vector<double> plain(1000, -1.0);
            const tarvex::PieceRead expected = tarvex::ReadPiece(first, last, last, plain.data(), limit);
            const std::string where = "cut " + std::to_string(cut) + " limit " + std::to_string(limit);
            for (unsigned position = 0; position < 3; ++position) {
                std::vector<double> entries(1000, -1.0);
                const tarvex::PieceRead read =
                    tarvex::ReadEntryPiece(first, last, last, entries.data(), limit, position);
                ASSERT_TRUE(SameRead(read, entries, expected, plain)) << where << " position " << position;
            }
            std::vector<double> decimals(1000, -1.0);
            const tarvex::PieceRead read = tarvex::ReadDecimalPiece(first, last, last, decimals.data(), limit);
            ASSERT_TRUE(SameRead(read, decimals, expected, plain)) << where << " as decimals";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, EntryPieceTest, ::testing::ValuesIn(EntryTexts()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
