#include "app/run_warning_box.h"

#include <gtest/gtest.h>

#include <vector>

TEST(RunWarningBox, EachWarningIsASentence)
{
    struct Case {
        const char* name;
        const char* warning;
        const char* sentence;
    };
    // clang-format off
    const Case cases[] = {
        {"Plain",         "the matrix is singular: no pivot",       "The matrix is singular: no pivot."},
        {"Question",      "continues with \",5\": a decimal comma?", "Continues with \",5\": a decimal comma?"},
        {"FullStopKept",  "the file is gone.",                      "The file is gone."},
        {"XIsAName",      "x may be wrong from its 3rd digit",      "The solution x may be wrong from its 3rd digit."},
        {"RemedyOfTheDialog", "the solution is inaccurate; --pivoting partial (with --refine) solves it",
         "The solution is inaccurate; tarvex-solve --pivoting partial --refine solves it."},
        {"NotALetter",    "\"m.dat\" holds more numbers",            "\"m.dat\" holds more numbers."},
        {"Empty",         "",                                       ""},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(tarvex::WarningSentence(c.warning), c.sentence) << c.name;
}

TEST(RunWarningBox, TheRemedyOfTheMethodsFailureOnceWhereTheMatrixCanBeSolved)
{
    using tarvex::RunWarning;
    using tarvex::RunWarningKind;
    struct Case {
        const char* name;
        bool methodFailedOnSolvable;
        std::vector<RunWarning> warnings;
        const char* text;
    };
    const RunWarning discrepancy{RunWarningKind::DiscrepancyRange, "the discrepancy is beyond the double range"};
    const RunWarning withRemedy{RunWarningKind::Inaccurate,
                                "x is inaccurate; --pivoting partial (with --refine) solves it"};
    // clang-format off
    const Case cases[] = {
        {"NotNamedByTheWarnings", true,  {discrepancy},
         "The discrepancy is beyond the double range.\n"
         "The matrix is not singular: tarvex-solve --pivoting partial --refine solves it."},
        {"NamedByAWarning",       true,  {withRemedy, discrepancy},
         "The solution x is inaccurate; tarvex-solve --pivoting partial --refine solves it.\n"
         "The discrepancy is beyond the double range."},
        {"NotSolvable",           false, {discrepancy}, "The discrepancy is beyond the double range."},
        {"NoWarnings",            true,  {},            ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        tarvex::RunReport report;
        report.methodFailedOnSolvable = c.methodFailedOnSolvable;
        report.warnings = c.warnings;
        EXPECT_EQ(tarvex::WarningBoxText(report), c.text) << c.name;
    }
}
