#include "run/run_computation.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <new>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using tarvex::DataFileError;
using tarvex::RunComputation;

namespace {

using Names = std::vector<std::string>;

struct RunCase {
    const char* name;
    int n;
    const char* matrix;
    const char* column;
    const char* solution;
    float discrepancy;
};

// clang-format off
const RunCase kRunCases[] = {
    {"OrderZero",      0, "",                "",        "",                0},
    {"OrderOne",       1, "2",               "6",       "3\r\n",           0},
    {"Diagonal",       2, "2 0 0 2",         "2 4",     "1\r\n2\r\n",      0},
    {"ExtraIgnored",   2, "2 0\n0 2\n9 9 x", "2 4 7 y", "1\r\n2\r\n",      0},
    {"ByteOrderMark",  2, "\xEF\xBB\xBF" "2 0 0 2", "\xEF\xBB\xBF" "2 4", "1\r\n2\r\n", 0},
    {"ThreeByThree",   3, "4 1 2\n1 5 1\n2 1 6\n", "1\n2\n3\n",
                       "-0.0638297872340425\r\n0.319148936170213\r\n0.468085106382979\r\n", 4.93038e-32f},
};
// clang-format on

TEST(RunComputation, WorkedExamples)
{
    for (const RunCase& c : kRunCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TempFolder::Write("m.dat", c.matrix);
        TempFolder::Write("s.dat", c.column);
        const float discrepancy = RunComputation("m.dat", "s.dat", "solution.dat", c.n);
        EXPECT_EQ(tarvex::g_dimension, c.n);
        EXPECT_FLOAT_EQ(discrepancy, c.discrepancy);
        EXPECT_EQ(TempFolder::Read("solution.dat"), c.solution);
        EXPECT_EQ(folder.Entries(), (Names{"m.dat", "s.dat", "solution.dat"}));
        // A second run gives the same.
        EXPECT_EQ(RunComputation("m.dat", "s.dat", "solution.dat", c.n), discrepancy);
        EXPECT_EQ(TempFolder::Read("solution.dat"), c.solution);
    }
}

TEST(RunComputation, OneFileForMatrixAndColumn)
{
    TempFolder folder;
    TempFolder::Write("a.dat", "2 4\n0 8\n");
    // b is the first row of A: (2, 4), so x = (0, 0.5).
    RunComputation("a.dat", "a.dat", "solution.dat", 2);
    EXPECT_EQ(TempFolder::Read("solution.dat"), "0\r\n0.5\r\n");
}

TEST(RunComputation, SolutionReplacesAnInput)
{
    TempFolder folder;
    TempFolder::Write("m.dat", "2 0 0 2");
    TempFolder::Write("s.dat", "2 4");
    RunComputation("m.dat", "s.dat", "s.dat", 2);
    EXPECT_EQ(TempFolder::Read("s.dat"), "1\r\n2\r\n");
    EXPECT_EQ(folder.Entries(), (Names{"m.dat", "s.dat"}));
}

TEST(RunComputation, SingularSystemIsWrittenAsItComes)
{
    TempFolder folder;
    TempFolder::Write("m.dat", "0 0 0 0");
    TempFolder::Write("s.dat", "0 0");
    const float discrepancy = RunComputation("m.dat", "s.dat", "solution.dat", 2);
    EXPECT_TRUE(std::isnan(discrepancy));
    EXPECT_NE(TempFolder::Read("solution.dat").find("#"), std::string::npos);
}

struct FaultCase {
    const char* name;
    int n;
    const char* matrixFile;
    const char* solutionFile;
    const char* matrix; // nullptr: no such file
    const char* column;
    const char* message;
};

// clang-format off
const FaultCase kFaultCases[] = {
    {"MatrixMissing",  2, "m.dat", "solution.dat", nullptr, "1 2",
     "Cannot open the matrix file \"m.dat\"{here}: No such file or directory."},
    {"ColumnMissing",  2, "m.dat", "solution.dat", "1 0 0 1", nullptr,
     "Cannot open the column file \"s.dat\"{here}: No such file or directory."},
    {"MatrixIsFolder", 2, "sub",   "solution.dat", "1 0 0 1", "1 2",
     "Cannot open the matrix file \"sub\"{here}: Is a directory."},
    {"MatrixShort",    2, "m.dat", "solution.dat", "1 2\n3", "1 2",
     "The matrix file \"m.dat\"{here} ends early at row 2, column 2 (line 2): it holds 3 numbers and order 2 needs 4."},
    {"ColumnShort",    3, "m.dat", "solution.dat", "1 0 0 0 1 0 0 0 1", "5",
     "The column file \"s.dat\"{here} ends early at element 2 (line 1): it holds 1 number and order 3 needs 3."},
    {"MatrixOnlyByteOrderMark", 1, "m.dat", "solution.dat", "\xEF\xBB\xBF", "1",
     "The matrix file \"m.dat\"{here} ends early at row 1, column 1 (line 1): it holds 0 numbers and order 1 needs 1."},
    // Too short for the order by their size (reported before A is made) and
    // just long enough, with the same messages.
    {"ColumnTooShort", 3, "m.dat", "solution.dat", "1 0 0 0 1 0 0 0 1", "1 2",
     "The column file \"s.dat\"{here} ends early at element 3 (line 1): it holds 2 numbers and order 3 needs 3."},
    {"MatrixTooShortBehindColumnFailure", 3, "m.dat", "solution.dat", "1 0 0 0 1 0 0 0", "1 x 3",
     "The column file \"s.dat\"{here} holds text that is not a number at element 2 (line 1): \"x\"."},
    {"ColumnTooShortBehindMatrixFailure", 3, "m.dat", "solution.dat", "1 0 0 0 1 0 0 0 y", "1 2",
     "The matrix file \"m.dat\"{here} holds text that is not a number at row 3, column 3 (line 1): \"y\"."},
    {"ColumnEmpty",    1, "m.dat", "solution.dat", "1", "",
     "The column file \"s.dat\"{here} ends early at element 1 (line 1): it holds 0 numbers and order 1 needs 1."},
    {"Word",           2, "m.dat", "solution.dat", "1 2\n3 abc", "1 2",
     "The matrix file \"m.dat\"{here} holds text that is not a number at row 2, column 2 (line 2): \"abc\"."},
    {"DecimalComma",   2, "m.dat", "solution.dat", "1,5 2 3 4", "1 2",
     "The matrix file \"m.dat\"{here} holds text that is not a number at row 1, column 1 (line 1): \",5\" in the word \"1,5\"; "
     "the decimal separator is the point."},
    {"ColumnWord",     1, "m.dat", "solution.dat", "1", "\n\n-",
     "The column file \"s.dat\"{here} holds text that is not a number at element 1 (line 3): \"-\"."},
    // Both files fail: the first read that fails in step order is reported.
    {"ColumnFailsFirst", 2, "m.dat", "solution.dat", "1 2 3 x", "y 6",
     "The column file \"s.dat\"{here} holds text that is not a number at element 1 (line 1): \"y\"; "
     "the file holds numbers alone, without comment or header lines."},
    {"MatrixFailsFirst", 2, "m.dat", "solution.dat", "1 2 3 x", "5 y",
     "The matrix file \"m.dat\"{here} holds text that is not a number at row 2, column 2 (line 1): \"x\"."},
    {"MatrixEndsBeforeColumn", 2, "m.dat", "solution.dat", "1 2", "5",
     "The matrix file \"m.dat\"{here} ends early at row 2, column 1 (line 1): it holds 2 numbers and order 2 needs 4."},
    {"TooLong",        1, "m.dat", "solution.dat", "1234567890123456789012345678", "1",
     "The matrix file \"m.dat\"{here} holds a number longer than 27 characters at row 1, column 1 (line 1): "
     "\"12345678901234567890...\"."},
    {"SolutionFolderMissing", 1, "m.dat", "none/solution.dat", "1", "1",
     "Cannot create the solution file \"none/solution.dat\"{here}: No such file or directory."},
    {"SolutionIsFolder", 1, "m.dat", "sub", "1", "1",
     "Cannot write the solution file \"sub\"{here}: Is a directory."},
    {"SolutionReadOnly", 1, "m.dat", "readonly.dat", "1", "1",
     "Cannot write the solution file \"readonly.dat\"{here}: Permission denied."},
};
// clang-format on

// Each fault stops the run with its message, creates no file and leaves the
// previous solution file as it was.
TEST(RunComputation, FaultsStopTheRunAndKeepThePreviousSolution)
{
    for (const FaultCase& c : kFaultCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        std::filesystem::create_directory("sub");
        TempFolder::Write("solution.dat", "previous\r\n");
        TempFolder::Write("readonly.dat", "kept\r\n");
        ::chmod("readonly.dat", 0444);
        if (c.matrix)
            TempFolder::Write("m.dat", c.matrix);
        if (c.column)
            TempFolder::Write("s.dat", c.column);
        const Names before = folder.Entries();
        try {
            RunComputation(c.matrixFile, "s.dat", c.solutionFile, c.n);
            ADD_FAILURE() << "no error";
        } catch (const DataFileError& error) {
            EXPECT_EQ(error.what(), TempFolder::Here(c.message));
        }
        EXPECT_EQ(folder.Entries(), before);
        EXPECT_EQ(TempFolder::Read("solution.dat"), "previous\r\n");
        EXPECT_EQ(TempFolder::Read("readonly.dat"), "kept\r\n");
    }
}

// A matrix is read into an array whose elements are not set beforehand: a
// file of megabytes (read by the threads side by side) that fails late
// still stops the run with its message, and one that holds every number is
// solved.
TEST(RunComputation, LargeMatrixFailingLateGivesItsMessage)
{
    constexpr int n = 1100;
    struct LargeCase {
        const char* name;
        const char* last; // the text in place of the last element, 2
        const char* message; // empty: solved
    };
    // clang-format off
    const LargeCase cases[] = {
        {"Solved",      "2",  ""},
        {"LastIsAWord", "x",  "The matrix file \"m.dat\"{here} holds text that is not a number at row 1100, "
                              "column 1100 (line 1100): \"x\"."},
        {"LastMissing", "  ", "The matrix file \"m.dat\"{here} ends early at row 1100, column 1100 (line 1100): "
                              "it holds 1209999 numbers and order 1100 needs 1210000."},
    };
    // clang-format on
    std::string column;
    for (int r = 0; r < n; ++r)
        column += std::to_string(2 * (r + 1)) + "\n";
    for (const LargeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        std::string matrix;
        for (int r = 0; r < n; ++r) {
            for (int k = 0; k < n; ++k) {
                matrix += r != k ? "0" : r + 1 < n ? "2" : c.last;
                matrix += k + 1 < n ? " " : "";
            }
            if (r + 1 < n)
                matrix += "\n";
        }
        TempFolder::Write("m.dat", matrix);
        TempFolder::Write("s.dat", column);
        TempFolder::Write("solution.dat", "previous\r\n");
        std::string message;
        try {
            EXPECT_EQ(RunComputation("m.dat", "s.dat", "solution.dat", n), 0.0f);
        } catch (const DataFileError& error) {
            message = error.what();
        }
        EXPECT_EQ(message, TempFolder::Here(c.message));
        const std::string solution = TempFolder::Read("solution.dat");
        if (*c.message)
            EXPECT_EQ(solution, "previous\r\n");
        else
            EXPECT_EQ(solution.substr(0, 9) + solution.substr(solution.size() - 6), "1\r\n2\r\n3\r\n1100\r\n");
    }
}

// A file size limit in a child process stands in for a full disk.
TEST(RunComputation, FailedWriteKeepsThePreviousSolution)
{
    TempFolder folder;
    std::string matrix;
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j)
            matrix += i == j ? "3 " : "0 ";
    TempFolder::Write("m.dat", matrix);
    std::string column;
    for (int i = 0; i < 100; ++i)
        column += "1\n";
    TempFolder::Write("s.dat", column);
    TempFolder::Write("solution.dat", "previous\r\n");
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string message = "no error";
        try {
            RunComputation("m.dat", "s.dat", "solution.dat", 100);
        } catch (const DataFileError& error) {
            message = error.what();
        }
        (void)!::write(pipeEnds[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    char buffer[256];
    const ssize_t length = ::read(pipeEnds[0], buffer, sizeof buffer);
    ::close(pipeEnds[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(std::string(buffer, length > 0 ? static_cast<std::size_t>(length) : 0),
              TempFolder::Here("Cannot write the solution file \"solution.dat\"{here}: File too large."));
    EXPECT_EQ(TempFolder::Read("solution.dat"), "previous\r\n");
    EXPECT_EQ(folder.Entries(), (Names{"m.dat", "s.dat", "solution.dat"}));
}

TEST(RunComputation, WritesThroughALinkAndKeepsPermissions)
{
    TempFolder folder;
    TempFolder::Write("m.dat", "2");
    TempFolder::Write("s.dat", "6");
    std::filesystem::create_directory("out");
    TempFolder::Write("out/real.dat", "previous");
    ::chmod("out/real.dat", 0640);
    std::filesystem::create_symlink("out/real.dat", "link.dat");
    RunComputation("m.dat", "s.dat", "link.dat", 1);
    EXPECT_TRUE(std::filesystem::is_symlink("link.dat"));
    EXPECT_EQ(TempFolder::Read("out/real.dat"), "3\r\n");
    struct stat info;
    ASSERT_EQ(::stat("out/real.dat", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(folder.Entries(), (Names{"link.dat", "m.dat", "out", "s.dat"}));
}

TEST(RunComputation, DeviceIsWrittenInPlace)
{
    TempFolder folder;
    TempFolder::Write("m.dat", "2");
    TempFolder::Write("s.dat", "6");
    EXPECT_EQ(RunComputation("m.dat", "s.dat", "/dev/null", 1), 0.0f);
    struct stat info;
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// An exception while the solution is being written (here from the observer)
// leaves the previous file and no temporary one.
TEST(RunComputation, ExceptionWhileWritingKeepsThePreviousSolution)
{
    struct ThrowWhenWritten : tarvex::RunObserver {
        void OnProgress(tarvex::RunStage stage, double fraction) override
        {
            if (stage == tarvex::RunStage::Writing && fraction == 1.0)
                throw std::bad_alloc();
        }
    } observer;
    TempFolder folder;
    TempFolder::Write("m.dat", "2");
    TempFolder::Write("s.dat", "6");
    TempFolder::Write("solution.dat", "previous");
    EXPECT_THROW(RunComputation("m.dat", "s.dat", "solution.dat", 1, &observer), std::bad_alloc);
    EXPECT_EQ(TempFolder::Read("solution.dat"), "previous");
    EXPECT_EQ(folder.Entries(), (Names{"m.dat", "s.dat", "solution.dat"}));
}

} // namespace
