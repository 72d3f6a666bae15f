#include "cli/solve_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tarvex::SolveOptions;
using Action = SolveOptions::Action;

namespace {

// The order a case expects when no -n is given: the column file's count.
constexpr int kFromColumnFile = -1;

struct OptionsCase {
    const char* name;
    std::vector<std::string> arguments;
    Action action;
    int dimension; // or kFromColumnFile; the files and the order are not looked at for a UsageError
    const char* matrix;
    const char* column;
    const char* solution;
    const char* error;
};

// clang-format off
const OptionsCase kCases[] = {
    {"Defaults",            {},                                      Action::Run, kFromColumnFile, "m.dat", "s.dat", "solution.dat", ""},
    {"AllSeparate",         {"-n", "5", "-m", "a", "-c", "b", "-s", "c"}, Action::Run, 5,       "a",     "b",     "c",            ""},
    {"AllAttached",         {"-n0", "-ma", "-cb", "-sc"},            Action::Run, 0,               "a",     "b",     "c",            ""},
    {"LongForms",           {"--dimension", "10000", "--matrix", "a b", "--column=", "--solution=x=y"},
                                                                     Action::Run, 10000,           "a b",   "",      "x=y",          ""},
    {"LastDimensionCounts", {"-n", "+7", "-n", "8"},                 Action::Run, 8,               "m.dat", "s.dat", "solution.dat", ""},
    {"EndMarkerAlone",      {"--"},                                  Action::Run, kFromColumnFile, "m.dat", "s.dat", "solution.dat", ""},
    {"DashedFileName",      {"-m", "-dash.dat"},                     Action::Run, kFromColumnFile, "-dash.dat", "s.dat", "solution.dat", ""},
    // "-" is standard input or output.
    {"StandardStreams",     {"-m", "-", "-s", "-"},                  Action::Run, kFromColumnFile, "/dev/stdin", "s.dat", "/dev/stdout", ""},
    {"StandardInputColumn", {"--column=-"},                          Action::Run, kFromColumnFile, "m.dat", "/dev/stdin", "solution.dat", ""},
    {"StandardInputTwice",  {"-m", "-", "-c-"},                      Action::UsageError, 0, "", "", "",
     "standard input (\"-\") can be the matrix or the column, not both"},
    {"HelpWins",            {"-h", "-n", "5"},                       Action::Help, 5,              "m.dat", "s.dat", "solution.dat", ""},
    {"Version",             {"--version"},                           Action::Version, kFromColumnFile, "m.dat", "s.dat", "solution.dat", ""},
    {"DimensionTooLarge",   {"-n", "1048577"},                         Action::UsageError, 0, "", "", "",
     "the dimension must be an integer from 0 to 1048576, not \"1048577\""},
    {"DimensionNegative",   {"-n", "-1"},                            Action::UsageError, 0, "", "", "",
     "the dimension must be an integer from 0 to 1048576, not \"-1\""},
    {"DimensionTrailing",   {"--dimension=3x"},                      Action::UsageError, 0, "", "", "",
     "the dimension must be an integer from 0 to 1048576, not \"3x\""},
    {"DimensionEmpty",      {"-n", ""},                              Action::UsageError, 0, "", "", "",
     "the dimension must be an integer from 0 to 1048576, not \"\""},
    {"ShortValueMissing",   {"-n"},                                  Action::UsageError, 0, "", "", "",
     "option \"-n\" needs a value"},
    {"LongValueMissing",    {"--matrix"},                            Action::UsageError, 0, "", "", "",
     "option \"--matrix\" needs a value"},
    {"UnknownShort",        {"-x"},                                  Action::UsageError, 0, "", "", "",
     "unknown option \"-x\""},
    {"UnknownLong",         {"--dim=3"},                             Action::UsageError, 0, "", "", "",
     "unknown option \"--dim\""},
    {"StrayArgument",       {"file.dat"},                            Action::UsageError, 0, "", "", "",
     "unexpected argument \"file.dat\""},
    {"ArgumentAfterEnd",    {"--", "-n"},                            Action::UsageError, 0, "", "", "",
     "unexpected argument \"-n\""},
};
// clang-format on

TEST(SolveOptions, ParsesTheCommandLine)
{
    for (const OptionsCase& c : kCases) {
        std::string line;
        for (const std::string& argument : c.arguments)
            line += " [" + argument + "]";
        SCOPED_TRACE(std::string(c.name) + ":" + line);
        const SolveOptions options = SolveOptions::Parse(c.arguments);
        EXPECT_EQ(options.action, c.action);
        EXPECT_EQ(options.error, c.error);
        if (c.action == Action::UsageError)
            continue;
        EXPECT_EQ(options.run.order.IsGiven() ? options.run.order.Value() : kFromColumnFile, c.dimension);
        EXPECT_STREQ(options.Files().matrix.Name(), c.matrix);
        ASSERT_EQ(options.Files().columns.size(), 1u);
        EXPECT_STREQ(options.Files().columns[0].column.Name(), c.column);
        EXPECT_STREQ(options.Files().columns[0].solution.Name(), c.solution);
    }
}

} // namespace

namespace {

struct FlagsCase {
    const char* name;
    std::vector<std::string> arguments;
    bool dimensionGiven;
    bool strict;
    bool report;
};

// Without -n the order comes from the column file: even "-n 3", the default
// value, counts as given.
TEST(SolveOptions, TellsWhetherTheOrderIsGivenAndTheRunsFlags)
{
    // clang-format off
    const FlagsCase cases[] = {
        {"Nothing",          {},                                    false, false, false},
        {"DefaultOrder",     {"-n", "3"},                           true,  false, false},
        {"OrderAndStrict",   {"--dimension=0", "--strict"},         true,  true,  false},
        {"ReportAndStrict",  {"--report", "-m", "a", "--strict"},   false, true,  true},
    };
    // clang-format on
    for (const FlagsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SolveOptions options = SolveOptions::Parse(c.arguments);
        EXPECT_EQ(options.action, Action::Run);
        EXPECT_EQ(options.run.order.IsGiven(), c.dimensionGiven);
        // With -n a file that holds more than the order uses is told.
        EXPECT_TRUE(options.run.options.warnUnusedNumbers);
        EXPECT_EQ(options.strict, c.strict);
        EXPECT_EQ(options.report, c.report);
    }
    EXPECT_EQ(SolveOptions::Parse({"--strict=yes"}).action, Action::UsageError);
}

} // namespace

// -c and -s in pairs, the first pair where a single run has its files.
TEST(SolveOptions, PairsColumnAndSolutionFilesInOrder)
{
    const SolveOptions options =
        SolveOptions::Parse({"-s", "x1", "-c", "b1", "--column=b2", "-c", "-", "--solution", "x2", "-s-"});
    ASSERT_EQ(options.action, Action::Run) << options.error;
    const std::vector<tarvex::RunColumn>& pairs = options.Files().columns;
    ASSERT_EQ(pairs.size(), 3u);
    const char* const expected[][2] = {{"b1", "x1"}, {"b2", "x2"}, {"/dev/stdin", "/dev/stdout"}};
    for (std::size_t j = 0; j < pairs.size(); ++j) {
        SCOPED_TRACE(j);
        EXPECT_STREQ(pairs[j].column.Name(), expected[j][0]);
        EXPECT_STREQ(pairs[j].solution.Name(), expected[j][1]);
    }
    EXPECT_TRUE(options.solutionToStandardOutput);
    // One of each is a single run, as before.
    EXPECT_EQ(SolveOptions::Parse({"-c", "b", "-s", "x"}).Files().columns.size(), 1u);
    EXPECT_EQ(SolveOptions::Parse({"-c", "b1", "-s", "x1", "-c", "b2"}).action, Action::UsageError);
    EXPECT_EQ(SolveOptions::Parse({"-m", "-", "-c", "b1", "-s", "x1", "-c", "-", "-s", "x2"}).action,
              Action::UsageError);
}

// "--" ends the options, and what was given before it still counts in full:
// "-" is standard output, --help is help.
TEST(SolveOptions, RegressionOptionsBeforeTheEndMarkerAreFinished)
{
    const SolveOptions options = SolveOptions::Parse({"-s", "-", "--"});
    EXPECT_STREQ(options.Files().columns[0].solution.Name(), "/dev/stdout");
    EXPECT_TRUE(options.solutionToStandardOutput);
    EXPECT_EQ(SolveOptions::Parse({"--help", "--"}).action, Action::Help);
    EXPECT_EQ(SolveOptions::Parse({"-c", "b1", "-s", "x1", "-c", "b2", "--"}).action, Action::UsageError);
}
