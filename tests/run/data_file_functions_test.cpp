// The run's single-file functions against the run itself: the numbers it
// reads, the message of a file that fails, the solution file it writes.
#include "core/elimination.h"
#include "run/run_computation.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The message of the run on these files, or "" when it succeeds.
std::string RunMessage(int n)
{
    try {
        tarvex::RunComputation("m.dat", "s.dat", "x.dat", n);
    } catch (const tarvex::DataFileError& error) {
        return error.what();
    }
    return std::string();
}

struct FileCase {
    const char* name;
    const char* matrix;
    const char* column;
    int n;
};

// clang-format off
const FileCase kCases[] = {
    {"Whole",            "4 1 2\n1 5 1\n2 1 6\n", "1\n2\n3\n",  3},
    {"MatrixShort",      "4 1 2\n1 5\n",          "1\n2\n3\n",  3},
    {"MatrixNotANumber", "4 1 2\n1 5,1 1\n2 1 6", "1\n2\n3\n",  3},
    {"MatrixCtrlZ",      "1 2\x1a" "3 4",         "1 2",        2},
    {"ColumnShort",      "1 0 0 1",               "7",          2},
    {"ColumnTooLong",    "1 0 0 1",               "1 1234567890123456789012345678", 2},
};
// clang-format on

} // namespace

TEST(DataFileFunctions, ReadAndWriteAsTheRunDoes)
{
    for (const FileCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TempFolder::Write("m.dat", c.matrix);
        TempFolder::Write("s.dat", c.column);
        const std::string run = RunMessage(c.n);
        std::string message;
        try {
            const tarvex::Matrix a = tarvex::ReadMatrixFile("m.dat", c.n);
            const tarvex::Vector b = tarvex::ReadColumnFile("s.dat", c.n);
            tarvex::WriteSolutionFile("y.dat", tarvex::ComputeSolution(a, b));
            EXPECT_EQ(TempFolder::Read("y.dat"), TempFolder::Read("x.dat"));
        } catch (const tarvex::DataFileError& error) {
            message = error.what();
        }
        EXPECT_EQ(message, run);
    }
    EXPECT_THROW(tarvex::ReadColumnFile("s.dat", -1), std::invalid_argument);
    EXPECT_THROW(tarvex::ReadMatrixFile("m.dat", tarvex::kMaxOrder + 1), std::invalid_argument);
    // Past the dialog's 10000 the order is the file's to fill.
    TempFolder folder;
    TempFolder::Write("s.dat", "1 2");
    try {
        tarvex::ReadColumnFile("s.dat", 10001);
        ADD_FAILURE() << "a column file too short for order 10001 was read";
    } catch (const tarvex::DataFileError& error) {
        EXPECT_NE(std::string(error.what()).find("it holds 2 numbers and order 10001 needs 10001"), std::string::npos)
            << error.what();
    }
}
