// tarvex-solve as a script runs it: arguments, standard output and error,
// exit status, and the files it leaves.
#include "run/number_format.h"
#include "run/run_computation.h"
#include "solve_command_line.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

using Names = std::vector<std::string>;

using Result = SolveResult;

void WriteExample()
{
    TempFolder::Write("m.dat", "4 1 2\n1 5 1\n2 1 6\n");
    TempFolder::Write("s.dat", "1\n2\n3\n");
}

TEST(TarvexSolve, SolvesWithTheDefaults)
{
    TempFolder folder;
    WriteExample();
    const Result r = Solve("");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "4.93038e-032\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(TempFolder::Read("solution.dat"),
              "-0.0638297872340425\r\n0.319148936170213\r\n0.468085106382979\r\n");
}

// The solution may go to standard output ahead of the discrepancy, also when
// that is redirected to a file.
TEST(TarvexSolve, SolutionToStandardOutput)
{
    TempFolder folder;
    WriteExample();
    const Result r = Solve("-s /dev/stdout");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "-0.0638297872340425\r\n0.319148936170213\r\n0.468085106382979\r\n4.93038e-032\n");
    EXPECT_EQ(folder.Entries(), (Names{"m.dat", "s.dat"}));
}

TEST(TarvexSolve, PrintsTheDiscrepancyOfTheRun)
{
    TempFolder folder;
    TempFolder::Write("a.dat", "1 2 3 4 5 6 7 8 10");
    TempFolder::Write("b.dat", "1e-3 -2 3.5");
    const Result r = Solve("--dimension=3 -m a.dat --column b.dat -s x.dat");
    EXPECT_EQ(r.status, 0);
    const std::string solution = TempFolder::Read("x.dat");
    const float discrepancy = tarvex::RunComputation("a.dat", "b.dat", "y.dat", 3);
    EXPECT_EQ(r.out, tarvex::FormatNumber(discrepancy, 6) + "\n");
    EXPECT_EQ(solution, TempFolder::Read("y.dat"));
}

struct FailureCase {
    const char* name;
    const char* prefix;
    const char* arguments;
    int status;
    const char* err;
};

// clang-format off
const FailureCase kFailureCases[] = {
    {"MissingMatrix", "", "-m none.dat", 1,
     "tarvex-solve: Cannot open the matrix file \"none.dat\"{here}: No such file or directory.\n"},
    {"ShortMatrix",   "", "-n 4", 1,
     "tarvex-solve: The matrix file \"m.dat\"{here} ends early at row 3, column 2 (line 3): it holds 9 numbers and order 4 needs 16.\n"},
    {"FullDisk",      "ulimit -f 1;", "-m big.dat -c ones.dat -n 100", 1,
     "tarvex-solve: Cannot write the solution file \"solution.dat\"{here}: File too large.\n"},
    {"BadDimension",  "", "-n 1048577", 2,
     "tarvex-solve: the dimension must be an integer from 0 to 1048576, not \"1048577\"\n"
     "Usage: tarvex-solve [-n N] [-m MATRIX] [-c COLUMN] [-s SOLUTION] [-c COLUMN -s SOLUTION]... [--inf-nan FORM] [--strict] [--report] [--pivoting HOW] [--refine]\n"
     "Try 'tarvex-solve --help' for more.\n"},
    {"StrayArgument", "", "m.dat", 2,
     "tarvex-solve: unexpected argument \"m.dat\"\n"
     "Usage: tarvex-solve [-n N] [-m MATRIX] [-c COLUMN] [-s SOLUTION] [-c COLUMN -s SOLUTION]... [--inf-nan FORM] [--strict] [--report] [--pivoting HOW] [--refine]\n"
     "Try 'tarvex-solve --help' for more.\n"},
};
// clang-format on

TEST(TarvexSolve, FailuresExitWithTheMessageAndKeepTheSolution)
{
    for (const FailureCase& c : kFailureCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        WriteExample();
        // 3 I and a column of ones: a solution of 1900 bytes.
        std::string big, ones;
        for (int i = 0; i < 100 * 100; ++i)
            big += i % 101 == 0 ? "3\n" : "0\n";
        for (int i = 0; i < 100; ++i)
            ones += "1\n";
        TempFolder::Write("big.dat", big);
        TempFolder::Write("ones.dat", ones);
        TempFolder::Write("solution.dat", "previous");
        const Names before = folder.Entries();
        const Result r = Solve(c.arguments, c.prefix);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, TempFolder::Here(c.err));
        EXPECT_EQ(TempFolder::Read("solution.dat"), "previous");
        EXPECT_EQ(folder.Entries(), before);
    }
}

TEST(TarvexSolve, HelpVersionAndLostOutput)
{
    TempFolder folder;
    Result r = Solve("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(
        r.out.rfind(
            "Usage: tarvex-solve [-n N] [-m MATRIX] [-c COLUMN] [-s SOLUTION] [-c COLUMN -s SOLUTION]... [--inf-nan FORM] [--strict] [--report] [--pivoting HOW] [--refine]\n",
            0),
        0u);
    EXPECT_NE(r.out.find("--dimension"), std::string::npos);
    for (const char* listed : {"--strict", "--report", "\n  3    ", "\n  130  "})
        EXPECT_NE(r.out.find(listed), std::string::npos) << listed;
    r = Solve("-V");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("tarvex-solve ", 0), 0u);
    EXPECT_EQ(r.err, "");

    WriteExample();
    const int status = std::system("'" TARVEX_SOLVE "' >/dev/full 2>err.txt");
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(TempFolder::Read("err.txt"), "tarvex-solve: Cannot write the standard output: No space left on device.\n");
}

} // namespace

namespace {

// A TARVEX_KERNELS that names no set this processor runs stops the command
// before anything is read or written, and the message lists what it takes;
// a set's own name and an instruction set's are taken, and --report names
// the set used.
TEST(TarvexSolve, KernelSetsAreNamedOrRefused)
{
    TempFolder folder;
    WriteExample();
    TempFolder::Write("solution.dat", "previous");
    for (const char* wrong : {"avx3", "AVX2", "plain-4x9", "avx2,avx512"}) {
        SCOPED_TRACE(wrong);
        const Result r = Solve("-n 3", std::string("TARVEX_KERNELS='") + wrong + "'");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(std::string("tarvex-solve: TARVEX_KERNELS=\"") + wrong +
                                  "\" names no kernel set this processor runs; it runs plain",
                              0),
                  0u)
            << r.err;
        EXPECT_NE(r.err.find("plain-4x8"), std::string::npos) << r.err;
        EXPECT_EQ(TempFolder::Read("solution.dat"), "previous");
    }
    for (const char* right : {"plain", "plain-4x8", ""}) {
        SCOPED_TRACE(right);
        const Result r = Solve("-n 3 --report", std::string("TARVEX_KERNELS='") + right + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "4.93038e-032\n");
        if (*right)
            EXPECT_NE(r.err.find("\nkernel set: plain-4x8\n"), std::string::npos) << r.err;
        else
            EXPECT_NE(r.err.find("\nkernel set: "), std::string::npos) << r.err;
    }
}

} // namespace
