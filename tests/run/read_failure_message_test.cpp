// The messages of reads that fail: where the read stood, the whole word it
// began in, the bytes made readable, and the hint that fits the cause.
#include "run/number_reader.h"
#include "run/read_failure_text.h"
#include "run/run_computation.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <string>

using tarvex::DataFileError;
using tarvex::NumberReader;
using tarvex::RunComputation;

namespace {

struct MessageCase {
    const char* name;
    int n;
    std::string matrix;
    std::string column;
    // The message after "The matrix file "m.dat" in the folder "..." " (or
    // the column file's).
    const char* message;
};

const std::string kIdentity = "1 0\n0 1\n";

// clang-format off
const MessageCase kMessageCases[] = {
    {"DecimalComma", 2, "4,5 1,5\n2 3\n", "1 2",
     "holds text that is not a number at row 1, column 1 (line 1): \",5\" in the word \"4,5\"; "
     "the decimal separator is the point."},
    {"CommaSeparated", 3, "1,2,3\n4,5,6\n7,8,9\n", "1 2 3",
     "holds text that is not a number at row 1, column 1 (line 1): \",2,3\" in the word \"1,2,3\"; "
     "numbers are separated by whitespace."},
    {"CommaAndSpace", 2, "1, 2\n3, 4\n", "1 2",
     "holds text that is not a number at row 1, column 1 (line 1): \",\" in the word \"1,\"; "
     "numbers are separated by whitespace."},
    // Two numbers with a comma between them, or one with a decimal comma.
    {"CommaAloneOnItsLine", 2, kIdentity, "1,5\n2,5\n",
     "holds text that is not a number at element 1 (line 1): \",5\" in the word \"1,5\"; "
     "numbers are separated by whitespace and the decimal separator is the point."},
    {"Semicolons", 2, "1;0;0;1", "1 2",
     "holds text that is not a number at row 1, column 1 (line 1): \";0;0;1\" in the word \"1;0;0;1\"; "
     "numbers are separated by whitespace."},
    {"Hexadecimal", 2, "0x1.8p+2 0 0 1", "1 2",
     "holds text that is not a number at row 1, column 1 (line 1): \"x1.8p+2\" in the word \"0x1.8p+2\"; "
     "numbers are read in decimal only."},
    {"FortranExponent", 2, "1.5D+00 0 0 1", "1 2",
     "holds text that is not a number at row 1, column 1 (line 1): \"D+00\" in the word \"1.5D+00\"; "
     "the exponent is written with e or E, not D."},
    {"OwnInfinity", 2, kIdentity, "1.#INF 2",
     "holds text that is not a number at element 1 (line 1): \"#INF\" in the word \"1.#INF\"; "
     "Tarvex writes infinities so, but does not read them."},
    {"OwnNaN", 2, kIdentity, "-1.#IND\n2\n",
     "holds text that is not a number at element 1 (line 1): \"#IND\" in the word \"-1.#IND\"; "
     "Tarvex writes infinities so, but does not read them."},
    {"InfinityWord", 2, "1 0 0 1", "-Infinity 2",
     "holds text that is not a number at element 1 (line 1): \"-Infinity\"; "
     "the words inf and nan are not read as numbers."},
    {"NanWord", 2, "1 0 nan 1", "1 2",
     "holds text that is not a number at row 2, column 1 (line 1): \"nan\"; "
     "the words inf and nan are not read as numbers."},
    {"HashHeader", 2, "# the matrix\n1 0\n0 1\n", "1 2",
     "holds text that is not a number at row 1, column 1 (line 1): \"#\"; "
     "the file holds numbers alone, without comment or header lines."},
    {"HeaderLine", 2, "x1 x2\n1 0\n0 1\n", "1 2",
     "holds text that is not a number at row 1, column 1 (line 1): \"x1\"; "
     "the file holds numbers alone, without comment or header lines."},
    // A word later in the file is no header.
    {"WordInside", 2, "1 0\n0 abc\n", "1 2",
     "holds text that is not a number at row 2, column 2 (line 2): \"abc\"."},
    {"NonBreakingSpace", 2, "1\xC2\xA0" "0 0 1", "1 2",
     "holds text that is not a number at row 1, column 1 (line 1): \"<U+00A0>0\" in the word \"1<U+00A0>0\"; "
     "a non-breaking space does not separate numbers as a plain space does."},
    {"UnicodeMinus", 2, kIdentity, "1\n\xE2\x88\x92" "2\n",
     "holds text that is not a number at element 2 (line 2): \"<U+2212>2\"; "
     "numbers are written in ASCII characters alone (digits, + or -, the point and e)."},
    {"Latin1", 2, "1\xA0" "0 0 1", "1 2",
     "holds text that is not a number at row 1, column 1 (line 1): \"\\xA00\" in the word \"1\\xA00\"; "
     "the file is not UTF-8 text; save the file as UTF-8 or ASCII text."},
    {"Utf16WithByteOrderMark", 2, std::string("\xFF\xFE" "1\0 \0" "0\0 \0" "0\0 \0" "1\0", 14), "1 2",
     "holds text that is not a number at row 1, column 1 (line 1): \"1\" (the bytes FF FE 31 00); "
     "the file is UTF-16 text; save the file as UTF-8 or ASCII text."},
    {"Utf16WithoutByteOrderMark", 2, kIdentity, std::string("1\0\n\0" "2\0\n\0", 8),
     "holds text that is not a number at element 1 (line 1): \"1\" (the bytes 31 00); "
     "the file is UTF-16 text; save the file as UTF-8 or ASCII text."},
    {"Utf32", 1, std::string("\xFF\xFE\0\0" "2\0\0\0", 8), "1",
     "holds text that is not a number at row 1, column 1 (line 1): \"2\" (the bytes FF FE 00 00 32 00 00 00); "
     "the file is UTF-32 text; save the file as UTF-8 or ASCII text."},
    {"Binary", 2, std::string("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3E\0", 20), "1 2",
     "holds text that is not a number at row 1, column 1 (line 1): \"\\x7FELF\\x02\\x01\\x01\\x00...\"; "
     "the file holds binary data, not text."},
    // A byte 0x1A ends what is read, as old editors ended text files.
    {"EndByteInside", 2, "1 0\n0\x1A 1\n", "1 2",
     "ends early at row 2, column 2 (line 2): it holds 3 numbers and order 2 needs 4; "
     "a byte 0x1A (Ctrl+Z) there ends the text that is read."},
    {"EndByteAtTheEnd", 2, "1 0\n0\x1A", "1 2",
     "ends early at row 2, column 2 (line 2): it holds 3 numbers and order 2 needs 4."},
    // Too long: the number is quoted, no hint.
    {"TooLong", 1, "1234567890123456789012345678", "1",
     "holds a number longer than 27 characters at row 1, column 1 (line 1): \"12345678901234567890...\"."},
};
// clang-format on

void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

class MessageTable : public testing::TestWithParam<MessageCase> {};

// Each case fails the run; the message names the place where the failing
// word began (the "4" of "4,5", read before the read that failed) and adds
// the word and the hint.
TEST_P(MessageTable, NamesTheWordAndTheCause)
{
    const MessageCase& c = GetParam();
    TempFolder folder;
    TempFolder::Write("m.dat", c.matrix);
    TempFolder::Write("s.dat", c.column);
    TempFolder::Write("solution.dat", "previous\r\n");
    std::string message = "no error";
    try {
        RunComputation("m.dat", "s.dat", "solution.dat", c.n);
    } catch (const DataFileError& error) {
        message = error.what();
    }
    const bool column = message.rfind("The column", 0) == 0;
    EXPECT_EQ(message, TempFolder::Here(std::string("The ") + (column ? "column file \"s.dat\"" : "matrix file \"m.dat\"") +
                                        "{here} " + c.message));
    EXPECT_EQ(TempFolder::Read("solution.dat"), "previous\r\n");
}

INSTANTIATE_TEST_SUITE_P(Run, MessageTable, testing::ValuesIn(kMessageCases),
                         [](const testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

// The word a failing read began in is whole also when the reader's buffer
// was refilled between its first number and the failing read: "4,5" with
// "4" and ",5" on either side of a refill, at every offset around the end
// of the first block.
TEST(ReadFailureSite, WordSurvivesARefill)
{
    TempFolder folder;
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    for (std::size_t padding = kBlock - 8; padding < kBlock + 72; ++padding) {
        TempFolder::Write("in.dat", std::string(padding, ' ') + "x4,5");
        NumberReader reader("in.dat");
        double target = 0;
        ASSERT_FALSE(reader.Read(target));
        EXPECT_EQ(reader.FailureSite().word, "x4,5");
        // The same text one character on: "4" is read, ",5" fails.
        TempFolder::Write("in.dat", std::string(padding, ' ') + " 4,5");
        NumberReader second("in.dat");
        ASSERT_TRUE(second.Read(target));
        ASSERT_FALSE(second.Read(target));
        const tarvex::ReadFailureSite& site = second.FailureSite();
        ASSERT_EQ(site.word, "4,5") << "padding " << padding;
        EXPECT_EQ(site.readStart, 1u);
        EXPECT_FALSE(site.wordCutBefore);
        EXPECT_FALSE(site.wordCutAfter);
    }
}

// A word longer than the message quotes is cut on the side that goes on.
TEST(ReadFailureSite, LongWordsAreCutWhereTheyGoOn)
{
    TempFolder folder;
    std::string word;
    for (int i = 0; i < 30; ++i)
        word += "1-";
    TempFolder::Write("in.dat", word + ",5" + std::string(40, 'z'));
    NumberReader reader("in.dat");
    double target = 0;
    while (reader.Read(target)) {
    }
    EXPECT_EQ(tarvex::DescribeFailedText(reader.FailureSite()),
              "\"-,5zzzzzzzzzzzzzzzzz...\" in the word \"...-1-1-1-1-1-1-1-1-1-1-,5zzzzzzzzzzzzzzzzz...\"; "
              "numbers are separated by whitespace");
}

// A failing word that fills the reader's look-ahead exactly is shown cut
// after only where the content goes on with more of it, whether it is read
// alone or in bulk, from a file or from memory.
TEST(ReadFailureSite, WordUpToTheLookAheadEndsWithTheContent)
{
    const std::string word = "x" + std::string(31, 'y'); // the whole look-ahead
    const struct {
        const char* name;
        std::string after;
        bool cut;
    } cases[] = {
        {"at the end", "", false},
        {"then whitespace", " 7", false},
        {"then the end byte", "\x1A" "zz", false},
        {"then more of it", "zz 7", true},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        const std::string content = "1 2 " + word + c.after;
        TempFolder::Write("in.dat", content);
        for (const bool bulk : {false, true})
            for (const bool fromFile : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (bulk ? ", in bulk" : ", alone") +
                             (fromFile ? ", from the file" : ", from memory"));
                NumberReader file("in.dat");
                NumberReader memory(content.data(), content.size());
                NumberReader& reader = fromFile ? file : memory;
                double targets[3] = {};
                if (bulk)
                    EXPECT_EQ(reader.ReadMany(targets, 3), 2u);
                else
                    while (reader.Read(targets[0])) {
                    }
                EXPECT_EQ(reader.FailureSite().word, word);
                EXPECT_EQ(reader.FailureSite().wordCutAfter, c.cut);
            }
    }
}

} // namespace
