// tarvex-solve with several right-hand sides, -c b1 -s x1 -c b2 -s x2 ...:
// each solution file and discrepancy line is what a run with that column
// file alone gives; a wrong pairing is a usage error, and a failing column
// file stops the run before any solution is written.
#include "solve_command_line.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Names = std::vector<std::string>;

// Order 4 with a zero first pivot (an exchange) and a row skipped later.
constexpr char kMatrix[] = "0 2 1 1\n3 1 0 2\n0 0 4 1\n1 1 1 5\n";

void WriteSystem()
{
    TempFolder::Write("m.dat", kMatrix);
    TempFolder::Write("b1.dat", "1 2 3 4\n");
    TempFolder::Write("b2.dat", "-0.5\n1e-3\n7\n+2.5E+2\n");
    TempFolder::Write("b3.dat", "0 0 0 0");
}

// A run of each pair alone: its standard output and its solution file.
struct Single {
    std::string out;
    std::string solution;
};

Single RunAlone(const std::string& options, const std::string& column)
{
    const SolveResult r = Solve(options + " -m m.dat -c " + column + " -s alone.dat");
    EXPECT_EQ(r.status, 0) << r.err;
    Single single{r.out, TempFolder::Read("alone.dat")};
    std::filesystem::remove("alone.dat");
    return single;
}

} // namespace

TEST(SeveralColumns, EachSolutionAndDiscrepancyIsThatOfARunAlone)
{
    for (const std::string order : {"-n 4", ""}) {
        SCOPED_TRACE(order.empty() ? "order from the column files" : order);
        TempFolder folder;
        WriteSystem();
        const Single one = RunAlone(order, "b1.dat");
        const Single two = RunAlone(order, "b2.dat");
        const Single three = RunAlone(order, "b3.dat");
        const SolveResult r = Solve(order + " -m m.dat -c b1.dat -s x1.dat --column=b2.dat --solution x2.dat -cb3.dat -sx3.dat");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, one.out + two.out + three.out);
        EXPECT_EQ(TempFolder::Read("x1.dat"), one.solution);
        EXPECT_EQ(TempFolder::Read("x2.dat"), two.solution);
        EXPECT_EQ(TempFolder::Read("x3.dat"), three.solution);
    }
}

struct FailureCase {
    const char* name;
    const char* arguments;
    int status;
    const char* err; // the first line of standard error
};

// clang-format off
const FailureCase kFailures[] = {
    {"MoreColumnsThanSolutions", "-n 4 -c b1.dat -s x1.dat -c b2.dat", 2,
     "tarvex-solve: 2 column files and 1 solution file: give each column file its own solution file, in pairs (-c COLUMN -s SOLUTION ...)"},
    // One column file for two solution files: the second would never be
    // written.
    {"MoreSolutionsThanColumns", "-n 4 -c b1.dat -s x1.dat -s x9.dat", 2,
     "tarvex-solve: 1 column file and 2 solution files: give each column file its own solution file, in pairs (-c COLUMN -s SOLUTION ...)"},
    {"TwoColumnsAndTheDefaultSolution", "-n 4 -c b1.dat -c b2.dat", 2,
     "tarvex-solve: 2 column files and 0 solution files: give each column file its own solution file, in pairs (-c COLUMN -s SOLUTION ...)"},
    {"OneSolutionTwice", "-n 4 -c b1.dat -s x1.dat -c b2.dat -s x1.dat", 2,
     "tarvex-solve: the solution file \"x1.dat\" is given twice"},
    // Two names of one file, existing or still to be made, and a solution
    // that would replace an input.
    {"OneSolutionUnderTwoNames", "-n 4 -c b1.dat -s x1.dat -c b2.dat -s ./x1.dat", 2,
     "tarvex-solve: the solution files \"x1.dat\" and \"./x1.dat\" are one file"},
    {"OneSolutionThroughALink", "-n 4 -c b1.dat -s link.dat -c b2.dat -s x1.dat", 2,
     "tarvex-solve: the solution files \"link.dat\" and \"x1.dat\" are one file"},
    {"OneSolutionUnderASecondHardLink", "-n 4 -c b1.dat -s x1.dat -c b2.dat -s hard.dat", 2,
     "tarvex-solve: the solution files \"x1.dat\" and \"hard.dat\" are one file"},
    {"NewSolutionUnderTwoNames", "-n 4 -c b1.dat -s new.dat -c b2.dat -s sub/../new.dat", 2,
     "tarvex-solve: the solution files \"new.dat\" and \"sub/../new.dat\" are one file"},
    {"NewSolutionAndItsNameFromHere", "-n 4 -c b1.dat -s new.dat -c b2.dat -s ./new.dat", 2,
     "tarvex-solve: the solution files \"new.dat\" and \"./new.dat\" are one file"},
    {"SolutionIsTheMatrixFile", "-n 4 -c b1.dat -s ./m.dat", 2,
     "tarvex-solve: the solution file \"./m.dat\" is the matrix file \"m.dat\""},
    {"SolutionIsAColumnFile", "-n 4 -c b1.dat -s x1.dat -c b2.dat -s b1.dat", 2,
     "tarvex-solve: the solution file \"b1.dat\" is the column file \"b1.dat\""},
    {"SolutionIsTheColumnOnStandardInput", "-n 4 -c - -s b1.dat <b1.dat", 2,
     "tarvex-solve: the solution file \"b1.dat\" is the column file \"-\""},
    {"StandardOutputTwice", "-n 4 -c b1.dat -s - -c b2.dat -s -", 2,
     "tarvex-solve: standard output (\"-\") can take only one of the solutions"},
    {"StandardInputTwice", "-n 4 -c - -s x1.dat -c - -s x2.dat", 2,
     "tarvex-solve: standard input (\"-\") can be only one of the input files"},
    {"MissingSecondColumn", "-n 4 -c b1.dat -s x1.dat -c none.dat -s x2.dat", 1,
     "tarvex-solve: Cannot open the column file \"none.dat\"{here}: No such file or directory."},
    {"ShortThirdColumn", "-n 4 -c b1.dat -s x1.dat -c b2.dat -s x2.dat -c short.dat -s x3.dat", 1,
     "tarvex-solve: The column file \"short.dat\"{here} ends early at element 3 (line 1): it holds 2 numbers and order 4 needs 4."},
    {"SecondColumnNotANumber", "-n 4 -c b1.dat -s x1.dat -c bad.dat -s x2.dat", 1,
     "tarvex-solve: The column file \"bad.dat\"{here} holds text that is not a number at element 2 (line 1): \"x\"."},
    // Without -n every column file holds the first one's count.
    {"ColumnCountsDiffer", "-c b1.dat -s x1.dat -c five.dat -s x2.dat", 1,
     "tarvex-solve: The column file \"five.dat\"{here} holds more than 4 numbers and the column file \"b1.dat\"{here} holds 4 numbers: without -n the order is the first column file's count, 4, and every column file must hold exactly 4 numbers."},
    {"ColumnShorterThanTheFirst", "-c b1.dat -s x1.dat -c short.dat -s x2.dat", 1,
     "tarvex-solve: The column file \"short.dat\"{here} holds 2 numbers and the column file \"b1.dat\"{here} holds 4 numbers: without -n the order is the first column file's count, 4, and every column file must hold exactly 4 numbers."},
};
// clang-format on

// Every previous solution file stays as it was, and no other file is made.
TEST(SeveralColumns, AFailingPairingOrColumnFileWritesNoSolution)
{
    for (const FailureCase& c : kFailures) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        WriteSystem();
        TempFolder::Write("short.dat", "1 2");
        TempFolder::Write("bad.dat", "1 x 3 4");
        TempFolder::Write("five.dat", "1 2 3 4 5");
        for (const char* name : {"x1.dat", "x2.dat", "x3.dat"})
            TempFolder::Write(name, std::string("previous ") + name);
        ASSERT_EQ(::symlink("x1.dat", "link.dat"), 0);
        ASSERT_EQ(::link("x1.dat", "hard.dat"), 0);
        const Names before = folder.Entries();
        const SolveResult r = Solve(c.arguments, "true |");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), TempFolder::Here(c.err));
        EXPECT_EQ(folder.Entries(), before);
        for (const char* name : {"x1.dat", "x2.dat", "x3.dat"})
            EXPECT_EQ(TempFolder::Read(name), std::string("previous ") + name);
    }
}

// The warnings of each pair are those of a run alone, with the column file
// named; the exit status is the worst of the pairs', and every solution is
// written.
TEST(SeveralColumns, WarningsNameTheirColumnFile)
{
    TempFolder folder;
    TempFolder::Write("m.dat", "2 0\n0 4\n");
    TempFolder::Write("b1.dat", "2 4\n");
    TempFolder::Write("b2.dat", "1 1e400\n");
    const SolveResult alone = Solve("-c b2.dat -s alone.dat");
    ASSERT_EQ(alone.status, 3);
    const std::string warning = "tarvex-solve: warning: ";
    ASSERT_EQ(alone.err.substr(0, warning.size()), warning);
    const SolveResult r = Solve("-c b1.dat -s x1.dat -c b2.dat -s x2.dat");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "0\n" + alone.out);
    EXPECT_EQ(r.err, warning + "column file \"b2.dat\": " + alone.err.substr(warning.size()));
    EXPECT_EQ(TempFolder::Read("x1.dat"), "1\r\n1\r\n");
    EXPECT_EQ(TempFolder::Read("x2.dat"), TempFolder::Read("alone.dat"));
}

// A warning that names its column file itself is not named again before
// it; standard input is named as such.
TEST(SeveralColumns, AWarningNamesItsColumnFileOnce)
{
    TempFolder folder;
    TempFolder::Write("m.dat", "2 0\n0 4\n");
    TempFolder::Write("b1.dat", "2 4 6\n");
    TempFolder::Write("b2.dat", "2 4,5\n");
    const SolveResult r = Solve("-n 2 -c b1.dat -s x1.dat -c b2.dat -s x2.dat");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "tarvex-solve: warning: the column file \"b1.dat\" holds more than the 2 numbers that order 2 "
              "uses; is -n right?\n"
              "tarvex-solve: warning: column file \"b2.dat\": the column file continues with \",5\" right "
              "after its 2nd number: a decimal comma?\n");
}

// The exit status is the worst of the pairs' wherever the pair with the
// untrusted result comes: first, in the middle or last.
TEST(SeveralColumns, TheWorstStatusCountsWhereverItsPairComes)
{
    struct Order {
        const char* name;
        const char* arguments;
    };
    const Order orders[] = {
        {"BadPairFirst", "-c b2.dat -s x2.dat -c b1.dat -s x1.dat -c b3.dat -s x3.dat"},
        {"BadPairInTheMiddle", "-c b1.dat -s x1.dat -c b2.dat -s x2.dat -c b3.dat -s x3.dat"},
        {"BadPairLast", "-c b1.dat -s x1.dat -c b3.dat -s x3.dat -c b2.dat -s x2.dat"},
    };
    for (const Order& order : orders) {
        SCOPED_TRACE(order.name);
        TempFolder folder;
        TempFolder::Write("m.dat", "2 0\n0 4\n");
        TempFolder::Write("b1.dat", "2 4\n");
        TempFolder::Write("b2.dat", "1 1e400\n");
        TempFolder::Write("b3.dat", "4 8\n");
        const SolveResult r = Solve(order.arguments);
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_EQ(TempFolder::Read("x1.dat"), "1\r\n1\r\n");
        EXPECT_EQ(TempFolder::Read("x3.dat"), "2\r\n2\r\n");
    }
}

// A solution file that cannot be written ends the run with its message; the
// solutions written before it stay written, and their discrepancies are
// printed as in a run that succeeds.
TEST(SeveralColumns, AFailedWriteStillTellsTheDiscrepanciesOfThoseWritten)
{
    TempFolder folder;
    WriteSystem();
    const Single one = RunAlone("-n 4", "b1.dat");
    const Single two = RunAlone("-n 4", "b2.dat");
    // No write permission bit: refused even to the superuser.
    TempFolder::Write("locked.dat", "previous");
    ASSERT_EQ(::chmod("locked.dat", 0444), 0);
    const SolveResult r = Solve("-n 4 -m m.dat -c b1.dat -s x1.dat -c b2.dat -s x2.dat -c b3.dat -s locked.dat");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, one.out + two.out);
    EXPECT_EQ(r.err, TempFolder::Here("tarvex-solve: Cannot write the solution file \"locked.dat\"{here}: "
                                      "Permission denied.\n"));
    EXPECT_EQ(TempFolder::Read("x1.dat"), one.solution);
    EXPECT_EQ(TempFolder::Read("x2.dat"), two.solution);
    EXPECT_EQ(TempFolder::Read("locked.dat"), "previous");
}
