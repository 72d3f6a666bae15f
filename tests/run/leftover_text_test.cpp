// Text that follows the numbers a run uses. With the order from the column
// file, each file must hold exactly its numbers and nothing else but
// whitespace: other text is an error with the hint that fits it. With the
// order given, the rest of a file is not read, but a word that goes on right
// after the last number used with text that is not a number (the ",5" of
// "4,5") is a warning with the hint put as a question; the number used is
// still the part before it, as the original program reads it.
#include "run/run_computation.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct LeftoverCase {
    const char* name;
    int n; // 0: the order from the column file
    std::string matrix;
    std::string column;
    std::vector<std::string> warnings; // their texts, in order
    std::string error;                 // {here}: the folder; empty when the run succeeds
    std::string solution;              // the solution file's bytes when it does
};

// clang-format off
const LeftoverCase kLeftoverCases[] = {
    // The order from the column file: errors.
    {"DecimalCommaAfterTheMatrix", 0, "1 0 0 4,5", "2 4", {},
     "The matrix file \"m.dat\"{here} holds text that is not a number at row 2, column 2 (line 1): \",5\" in the "
     "word \"4,5\"; the decimal separator is the point.", ""},
    {"CommentAfterTheMatrix", 0, "2 0 0 2 # end", "2 4", {},
     "The matrix file \"m.dat\"{here} holds text that is not a number after row 2, column 2 (line 1): \"#\"; the "
     "file holds numbers alone, without comment or header lines.", ""},
    {"WordOnALineAfterTheMatrix", 0, "2 0\n0 2\nend\n", "2 4", {},
     "The matrix file \"m.dat\"{here} holds text that is not a number after row 2, column 2 (line 3): \"end\".", ""},
    {"DecimalCommaInTheColumn", 0, "2 0 0 2", "2 4,5", {},
     "The column file \"s.dat\"{here} holds text that is not a number at element 2 (line 1): \",5\" in the word "
     "\"4,5\"; the decimal separator is the point.", ""},
    {"WhitespaceAfterBoth", 0, "2 0\n0 2\n\n \t\n", "2 4\r\n\r\n", {}, "", "1\r\n2\r\n"},
    // The order given: warnings, and the numbers before the text.
    {"DecimalCommaAtTheMatrixEnd", 2, "1 0 0 4,5", "2 4",
     {"the matrix file continues with \",5\" right after its 4th number: a decimal comma?"}, "", "2\r\n1\r\n"},
    {"DecimalCommaAtTheColumnEnd", 2, "1 0 0 4", "2 4,5",
     {"the column file continues with \",5\" right after its 2nd number: a decimal comma?"}, "", "2\r\n1\r\n"},
    // Alone on its line, "5,5" may be two numbers as well.
    {"FirstNumberAloneOnItsLine", 1, "5,5\n", "10",
     {"the matrix file continues with \",5\" right after its 1st number: commas between numbers, or a decimal "
      "comma?"}, "", "2\r\n"},
    {"Semicolon", 2, "1 0 0 4;5", "2 4",
     {"the matrix file continues with \";5\" right after its 4th number: commas between numbers?"}, "",
     "2\r\n1\r\n"},
    {"FortranExponent", 2, "1 0 0 1.5D+01", "2 3",
     {"the matrix file continues with \"D+01\" right after its 4th number: an exponent written with D?"}, "",
     "2\r\n2\r\n"},
    {"LetterWithoutHint", 2, "1 0 0 4x", "2 4",
     {"the matrix file continues with \"x\" right after its 4th number"}, "", "2\r\n1\r\n"},
    // An exponent letter without digits is given back, and is the text that follows.
    {"DanglingExponent", 2, "1 0 0 4e", "2 4",
     {"the matrix file continues with \"e\" right after its 4th number"}, "", "2\r\n1\r\n"},
    // Text after whitespace is not read; a number right after is one more.
    {"TextAfterABlank", 2, "1 0 0 4 ,5", "2 4", {}, "", "2\r\n1\r\n"},
    {"NumberRightAfter", 2, "1 0 0 4-2", "2 4",
     {"the matrix file \"m.dat\" holds more than the 4 numbers that order 2 uses"}, "", "2\r\n1\r\n"},
};
// clang-format on

void PrintTo(const LeftoverCase& c, std::ostream* out) { *out << c.name; }

class LeftoverText : public testing::TestWithParam<LeftoverCase> {};

TEST_P(LeftoverText, IsAnErrorWithoutTheOrderAndAWarningWithIt)
{
    const LeftoverCase& c = GetParam();
    TempFolder folder;
    TempFolder::Write("m.dat", c.matrix);
    TempFolder::Write("s.dat", c.column);
    TempFolder::Write("solution.dat", "previous");
    // As tarvex-solve asks: the warnings about the rest of a file with -n.
    tarvex::RunRequest request =
        tarvex::RunRequest::OfFiles("m.dat", "s.dat", "solution.dat",
                                    c.n > 0 ? tarvex::RunOrder(c.n) : tarvex::RunOrder::FromColumnFile());
    request.options.warnUnusedNumbers = c.n > 0;
    std::string error;
    std::vector<std::string> warnings;
    try {
        const tarvex::RunResult result = tarvex::Run(request);
        for (const tarvex::RunWarning& warning : result.reports.front().warnings)
            warnings.push_back(warning.text);
    } catch (const tarvex::DataFileError& e) {
        error = e.what();
    }
    EXPECT_EQ(error, TempFolder::Here(c.error));
    EXPECT_EQ(warnings, c.warnings);
    EXPECT_EQ(TempFolder::Read("solution.dat"), c.error.empty() ? c.solution : "previous");
}

INSTANTIATE_TEST_SUITE_P(Run, LeftoverText, testing::ValuesIn(kLeftoverCases),
                         [](const testing::TestParamInfo<LeftoverCase>& info) { return std::string(info.param.name); });

// A further column file of a run with several: the same rules, and its
// warning named once, by the side it is about.
TEST(LeftoverText, FurtherColumnFiles)
{
    TempFolder folder;
    TempFolder::Write("m.dat", "2 0 0 2");
    TempFolder::Write("b1.dat", "2 4");
    TempFolder::Write("b2.dat", "2 4,5");
    const auto request = [](tarvex::RunOrder order) {
        tarvex::RunRequest r;
        r.inputs = tarvex::RunFiles{tarvex::NumberSource("m.dat"),
                                    {{tarvex::NumberSource("b1.dat"), tarvex::SolutionSink("x1.dat")},
                                     {tarvex::NumberSource("b2.dat"), tarvex::SolutionSink("x2.dat")}}};
        r.order = order;
        r.options.warnUnusedNumbers = order.IsGiven();
        return r;
    };
    try {
        tarvex::Run(request(tarvex::RunOrder::FromColumnFile()));
        ADD_FAILURE() << "no error";
    } catch (const tarvex::DataFileError& e) {
        EXPECT_EQ(e.what(), TempFolder::Here("The column file \"b2.dat\"{here} holds text that is not a number at "
                                             "element 2 (line 1): \",5\" in the word \"4,5\"; the decimal separator "
                                             "is the point."));
    }
    const tarvex::RunResult result = tarvex::Run(request(tarvex::RunOrder(2)));
    ASSERT_EQ(result.reports.size(), 2u);
    EXPECT_TRUE(result.reports[0].warnings.empty());
    ASSERT_EQ(result.reports[1].warnings.size(), 1u);
    EXPECT_EQ(result.reports[1].warnings[0].text,
              "the column file continues with \",5\" right after its 2nd number: a decimal comma?");
    EXPECT_EQ(TempFolder::Read("x2.dat"), "1\r\n2\r\n");
}

} // namespace
