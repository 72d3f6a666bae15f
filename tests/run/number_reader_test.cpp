#include "run/number_reader.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using tarvex::NumberReader;
using State = NumberReader::State;
using Failure = NumberReader::Failure;

namespace {

constexpr State G = State::Good;
constexpr State E = State::AtEnd;
constexpr State F = State::Failed;
// Every read starts with this target, so a read that leaves it unchanged
// shows it; no case reads it.
constexpr double U = 42.0;
const double kInf = std::numeric_limits<double>::infinity();

// The content in memory of just its size, with no terminating zero: the
// reader reads it in place, and a look one byte past its end is caught by
// the sanitizer build.
std::unique_ptr<char[]> ExactCopy(const std::string& content)
{
    std::unique_ptr<char[]> copy(new char[content.size()]);
    std::copy(content.begin(), content.end(), copy.get());
    return copy;
}

struct Step {
    bool ok;
    double value;
    State state;
};

struct ReadCase {
    const char* name;
    std::string content;
    std::vector<Step> steps;
};

// clang-format off
const ReadCase kReadCases[] = {
    {"Integer",             "3",              {{true, 3, E},     {false, U, F}}},
    {"LineEndAfterLast",    "3\n",            {{true, 3, G},     {false, U, F}}},
    {"WellFormed",          "-0.25 .5 7. 1e-3 +2.5E+10",
                            {{true, -0.25, G}, {true, 0.5, G}, {true, 7, G}, {true, 1e-3, G}, {true, 2.5e10, E}}},
    {"Whitespace",          "\t\v\f\r\n 7\r\n8", {{true, 7, G},  {true, 8, E}}},
    {"Empty",               "",               {{false, U, F}}},
    {"OnlyWhitespace",      " \r\n\t",        {{false, U, F}}},
    {"TwoPoints",           "1.2.3",          {{true, 1.2, G},   {true, 0.3, E}}},
    {"MinusInside",         "1-2",            {{true, 1, G},     {true, -2, E}}},
    {"DecimalComma",        "1,5 2",          {{true, 1, G},     {false, U, F}, {false, U, F}}},
    {"LoneMinus",           "- 2",            {{false, 0, F},    {false, U, F}}},
    {"LonePoint",           ". 2",            {{false, 0, F}}},
    {"LonePlus",            "+",              {{false, 0, F}}},
    {"NoMantissa",          "e5",             {{false, 0, F}}},
    {"SignedNoMantissa",    "-e5",            {{false, 0, F}}},
    {"Word",                "abc 1",          {{false, U, F},    {false, U, F}}},
    {"Exponents",           "1e5 2.5E+2 -3e-2", {{true, 1e5, G}, {true, 250, G}, {true, -0.03, E}}},
    {"DanglingExponent",    "1e 2",           {{true, 1, G},     {false, U, F}, {false, U, F}}},
    {"DanglingAtEnd",       "1e",             {{true, 1, G},     {false, U, F}}},
    {"DanglingSign",        "1e+ 2",          {{true, 1, G},     {false, 0, F}}},
    {"SignsAfterLetter",    "1e+-5 2",        {{true, 1, G},     {true, 2, E}}},
    {"Overflow",            "1e999 -1e999 1000000000000000000000e300 0.0000000001e-99999",
                            {{true, kInf, G},  {true, -kInf, G}, {true, kInf, G}, {true, 0, E}}},
    {"Underflow",           "1e-999 1e-310 -1e-999 -.00000000000000000001e-310 10000000000e-340",
                            {{true, 0, G}, {true, 0, G}, {true, -0.0, G}, {true, -0.0, G}, {true, 0, E}}},
    {"RoundsBelowNormal",   "2.2250738585072011e-308 2.2250738585072014e-308", {{true, 0, G}, {true, DBL_MIN, E}}},
    {"CorrectlyRounded",    "0.1 9007199254740993 2.4703282292062328e-308",
                            {{true, 0.1, G}, {true, 9007199254740992.0, G}, {true, 2.4703282292062328e-308, E}}},
    {"NegativeZero",        "-0",             {{true, -0.0, E}}},
    {"WholeNumbers",        "-0 +007 999999999999999 9999999999999999 -42 5.",
                            {{true, -0.0, G}, {true, 7, G}, {true, 999999999999999.0, G}, {true, 1e16, G},
                             {true, -42, G}, {true, 5, E}}},
    {"WholeNumberThenLetter", "12x 3",        {{true, 12, G},    {false, U, F}}},
    {"Infinity",            "inf",            {{false, U, F}}},
    {"NaN",                 "nan",            {{false, U, F}}},
    {"Hexadecimal",         "0x10",           {{true, 0, G},     {false, U, F}}},
    {"ContentEndByte",      "1 \x1A 2",       {{true, 1, G},     {false, U, F}}},
    {"ContentEndAfterNumber", "1\x1A" "2",    {{true, 1, E},     {false, U, F}}},
    {"ByteOrderMark",       "\xEF\xBB\xBF" "5 6", {{true, 5, G}, {true, 6, E}}},
    {"HighBytes",           "\xC3\xA9",       {{false, U, F}}},
    {"ThirtyDigits",        "123456789012345678901234567890 1",
                            {{false, 1234567890123456789012345678.0, F}, {false, U, F}}},
    {"TwentyEightDigits",   "1234567890123456789012345678",
                            {{false, 1234567890123456789012345678.0, F}}},
    {"LetterAsTwentyEighth", "123456789012345678901234567e5",
                            {{true, 123456789012345678901234567.0, G}, {false, 0, F}}},
    {"TwentySevenAtEnd",    "123456789012345678901234567", {{true, 123456789012345678901234567.0, E}}},
};
// clang-format on

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ReadTable : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadTable, ReadsTheNumbersInTurn)
{
    const ReadCase& c = GetParam();
    TempFolder folder;
    TempFolder::Write("in.dat", c.content);
    for (const bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "in memory" : "from a file");
        NumberReader file("in.dat");
        const std::unique_ptr<char[]> exact = ExactCopy(c.content);
        NumberReader memory(exact.get(), c.content.size());
        NumberReader& reader = inMemory ? memory : file;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("read " + std::to_string(i + 1));
            double target = U;
            EXPECT_EQ(reader.Read(target), c.steps[i].ok);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(target), std::bit_cast<std::uint64_t>(c.steps[i].value))
                << target << " instead of " << c.steps[i].value;
            EXPECT_EQ(reader.GetState(), c.steps[i].state);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scanning, ReadTable, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    std::string content;
    int goodReads; // reads that succeed before the failing one
    Failure failure;
    std::uint64_t line;
    const char* text;
};

// clang-format off
const FailureCase kFailureCases[] = {
    {"WordOnSecondLine",  "1 2\n3 x5 6",                     3, Failure::NotANumber,   2, "x5"},
    {"Comma",             "1,5",                             1, Failure::NotANumber,   1, ",5"},
    {"ControlByte",       std::string("1\n\n\0", 4),         1, Failure::NotANumber,   3, "\\x00"},
    {"LongWord",          "abcdefghijklmnopqrstuvwxyz",      0, Failure::NotANumber,   1, "abcdefghijklmnopqrst..."},
    {"TooLong",           "\n123456789012345678901234567890", 0, Failure::TooLong,     2, "12345678901234567890..."},
    // 28 characters but no mantissa digit: not a number, not a long one.
    {"LongExponentAlone", "1e5001e500000000000000000000000000", 1, Failure::NotANumber, 1, "e5000000000000000000..."},
    {"EndsAfterLineEnd",  "1\n2\n",                          2, Failure::EndOfContent, 2, ""},
    {"EndsWithoutLineEnd", "1\n2",                           2, Failure::EndOfContent, 2, ""},
    {"EndsAtContentEnd",  "1\n2\x1A\n3",                     2, Failure::EndOfContent, 2, ""},
    {"EmptyFile",         "",                                0, Failure::EndOfContent, 1, ""},
    // The mark alone, or followed by the end of the content, is all skipped.
    {"OnlyByteOrderMark", "\xEF\xBB\xBF",                      0, Failure::EndOfContent, 1, ""},
    {"ByteOrderMarkThenEnd", "\xEF\xBB\xBF\x1A" "1",             0, Failure::EndOfContent, 1, ""},
    {"ByteOrderMarkCut",  "\xEF\xBB",                          0, Failure::NotANumber,   1, "\\xEF\\xBB"},
};
// clang-format on

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class FailureTable : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureTable, TellsWhereAndWhy)
{
    const FailureCase& c = GetParam();
    TempFolder folder;
    TempFolder::Write("in.dat", c.content);
    for (const bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "in memory" : "from a file");
        NumberReader file("in.dat");
        const std::unique_ptr<char[]> exact = ExactCopy(c.content);
        NumberReader memory(exact.get(), c.content.size());
        NumberReader& reader = inMemory ? memory : file;
        double target = 0;
        for (int i = 0; i < c.goodReads; ++i)
            ASSERT_TRUE(reader.Read(target));
        EXPECT_FALSE(reader.Read(target));
        EXPECT_EQ(reader.GetFailure(), c.failure);
        EXPECT_EQ(reader.FailureLine(), c.line);
        EXPECT_EQ(reader.FailureText(), c.text);
        EXPECT_EQ(reader.NumbersRead(), static_cast<std::uint64_t>(c.goodReads));
    }
}

INSTANTIATE_TEST_SUITE_P(Reader, FailureTable, testing::ValuesIn(kFailureCases),
                         [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(NumberReader, CannotOpenCreatesNothing)
{
    TempFolder folder;
    std::filesystem::create_directory("folder");
    for (const auto& [name, error] : {std::pair{"missing.dat", ENOENT}, {"folder", EISDIR}, {"", ENOENT}}) {
        NumberReader reader(name);
        double target = U;
        EXPECT_FALSE(reader.Read(target));
        EXPECT_EQ(target, U);
        EXPECT_EQ(reader.GetFailure(), Failure::CannotOpen);
        EXPECT_EQ(reader.ErrorNumber(), error) << name;
    }
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"folder"});
}

// Numbers of every length, in files of several blocks, so that numbers and
// line ends fall across the refills of the buffer at every offset.
TEST(NumberReader, ReadsAcrossBlocks)
{
    TempFolder folder;
    std::mt19937_64 random(7);
    std::string content;
    std::vector<double> expected;
    std::uint64_t lines = 1;
    while (content.size() < 3'500'000) {
        const int digits = 1 + static_cast<int>(random() % 26);
        std::string text = random() % 2 ? "-" : "";
        for (int i = 0; i < digits && text.size() < 25; ++i)
            text += static_cast<char>('0' + random() % 10);
        if (random() % 3 == 0)
            text.insert(text.begin() + static_cast<std::ptrdiff_t>(text.size() / 2 + 1), '.');
        expected.push_back(std::strtod(text.c_str(), nullptr));
        content += text;
        const bool lineEnd = random() % 4 == 0;
        content += lineEnd ? "\r\n" : " ";
        lines += lineEnd;
    }
    content += "oops";
    TempFolder::Write("big.dat", content);
    NumberReader reader("big.dat");
    for (std::size_t i = 0; i < expected.size(); ++i) {
        double target = U;
        ASSERT_TRUE(reader.Read(target)) << "number " << i;
        ASSERT_EQ(target, expected[i]) << "number " << i;
    }
    double target = U;
    EXPECT_FALSE(reader.Read(target));
    EXPECT_EQ(reader.GetFailure(), Failure::NotANumber);
    EXPECT_EQ(reader.FailureLine(), lines);
    EXPECT_EQ(reader.FailureText(), "oops");
}

} // namespace
