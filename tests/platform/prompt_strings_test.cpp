/*
 * Checks the lookup of prompt texts by number and the filling of their numbered placeholders,
 * which are two separate steps.
 */
#include "platform/prompt_strings.h"

#include <gtest/gtest.h>

using tarvex::FormatPrompt;
using tarvex::LoadPrompt;

TEST(Prompts, TextsByNumber)
{
    // The lookup returns placeholders such as %1 untouched; FormatPrompt fills them in.
    EXPECT_EQ(LoadPrompt(61716), "Please enter no more than %1 characters.");
    EXPECT_EQ(LoadPrompt(61712), "Please enter an integer.");
    EXPECT_EQ(LoadPrompt(61714), "Please enter an integer between %1 and %2.");
    EXPECT_EQ(LoadPrompt(61713), "Please enter a number.");
    EXPECT_EQ(LoadPrompt(61715), "Please enter a number between %1 and %2.");
    EXPECT_EQ(LoadPrompt(61475), "Out of memory.");
    EXPECT_EQ(LoadPrompt(61704), "Internal application error.");
    EXPECT_EQ(LoadPrompt(61703), "Failed to launch help.");
    // An unknown number gives an empty string, not an error.
    EXPECT_EQ(LoadPrompt(1), "");
}

TEST(Prompts, SubstitutesNumberedArguments)
{
    // Each format receives the same two arguments, "0" and "1e+013". Arguments may be used out of
    // order or twice. A percent sign that names neither of them, as in %3, %0, "100% sure" or at
    // the end, stays in the text as it is.
    struct Case {
        const char* format;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {"between %1 and %2.", "between 0 and 1e+013."},
        {"%2 before %1",       "1e+013 before 0"},
        {"%1%1",               "00"},
        {"100% sure",          "100% sure"},
        {"%3 is missing",      "%3 is missing"},
        {"ends in %",          "ends in %"},
        {"%0",                 "%0"},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(FormatPrompt(c.format, {"0", "1e+013"}), c.text) << c.format;
    // An inserted argument is not scanned again.
    EXPECT_EQ(FormatPrompt("%1 and %2", {"%2", "x"}), "%2 and x");
}
