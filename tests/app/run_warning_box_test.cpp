#include "app/run_warning_box.h"

#include <gtest/gtest.h>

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
        {"FullStopKept",  "x is not usable.",                       "X is not usable."},
        {"NotALetter",    "\"m.dat\" holds more numbers",            "\"m.dat\" holds more numbers."},
        {"Empty",         "",                                       ""},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(tarvex::WarningSentence(c.warning), c.sentence) << c.name;
}
