// A run whose arrays cannot fit says so before it reads a byte: the figure
// it needs against the one the machine has (stood in for by
// TARVEX_AVAILABLE_MEMORY, or RunOptions::availableMemory), for a given
// order and for one counted from the column file; a run that fits is not
// held back.
#include "run/run_computation.h"
#include "run/run_memory.h"
#include "solve_command_line.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <sys/resource.h>

namespace {

struct MemoryCase {
    const char* name;
    const char* arguments;
    const char* available; // bytes, for TARVEX_AVAILABLE_MEMORY
    int status;
    const char* err;
};

const MemoryCase kMemoryCases[] = {
    // A matrix file is read again for the residuals: one n x n array.
    {"GivenOrderRefused", "-n 60000", "23100000000", 1,
     "tarvex-solve: order 60000 needs 28.8 GB for A and its copy; this machine has 23.1 GB available\n"},
    // The figure as a decimal number, whole: not its digits before the point.
    {"FigureWithAnExponent", "-n 60000", "23.1e9", 1,
     "tarvex-solve: order 60000 needs 28.8 GB for A and its copy; this machine has 23.1 GB available\n"},
    {"RoundedToATenth", "-n 35355", "9999999999", 1,
     "tarvex-solve: order 35355 needs 10.0 GB for A and its copy; this machine has 10.0 GB available\n"},
    {"SeveralRightHandSides", "-n 12000 -c a -s x -c b -s y", "1000000000", 1,
     "tarvex-solve: order 12000 needs 1.2 GB for A and its copy; this machine has 1.0 GB available\n"},
    // Standard input cannot be read again: A is kept beside the
    // elimination's array.
    {"StandardInputKeepsTheCopy", "-n 60000 -m -", "23100000000", 1,
     "tarvex-solve: order 60000 needs 57.6 GB for A and its copy; this machine has 23.1 GB available\n"},
    {"OrderBeyondTheDialogsTakenWhereItFits", "-n 10001", "1000000000000", 1, nullptr},
};

class MemoryCheck : public testing::TestWithParam<MemoryCase> {};

// Before a byte is read: the input files are missing, and the run fails
// with the memory message, not theirs; the previous solution stays.
TEST_P(MemoryCheck, SaysWhatTheRunNeedsBeforeReading)
{
    const MemoryCase& c = GetParam();
    TempFolder folder;
    TempFolder::Write("solution.dat", "kept\n");
    const SolveResult r = Solve(c.arguments, std::string("TARVEX_AVAILABLE_MEMORY=") + c.available);
    EXPECT_EQ(r.status, c.status);
    if (c.err != nullptr) {
        EXPECT_EQ(r.err, c.err);
    } else {
        // It fits: the run goes on to the files, which are missing.
        EXPECT_NE(r.err.find("Cannot open the matrix file"), std::string::npos) << r.err;
    }
    EXPECT_EQ(TempFolder::Read("solution.dat"), "kept\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoryCheck, testing::ValuesIn(kMemoryCases),
                         [](const testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

// Without -n the order is counted from the column file first, and the
// check comes before the matrix is read.
TEST(MemoryCheck, OrderFromTheColumnFileIsCheckedBeforeTheMatrix)
{
    TempFolder folder;
    std::string column;
    for (int i = 0; i < 20000; ++i)
        column += "1\n";
    TempFolder::Write("s.dat", column);
    TempFolder::Write("m.dat", "not read\n");
    const SolveResult r = Solve("", "TARVEX_AVAILABLE_MEMORY=1000000000");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tarvex-solve: order 20000 needs 3.2 GB for A and its copy; this machine has 1.0 GB available\n");
    EXPECT_FALSE(std::filesystem::exists("solution.dat"));
}

// The library's run: the figure from the request, the failure its
// DataFileError; a small system fits.
TEST(MemoryCheck, TheLibrarysRunTakesItsFigureFromTheRequest)
{
    TempFolder folder;
    TempFolder::Write("m.dat", "2 0 0 2\n");
    TempFolder::Write("s.dat", "2 4\n");
    tarvex::RunRequest request = tarvex::RunRequest::OfFiles("m.dat", "s.dat", "x.dat", tarvex::RunOrder(2));
    request.options.checkMemory = true;
    request.options.availableMemory = 100;
    try {
        tarvex::Run(request);
        ADD_FAILURE() << "the run did not fail";
    } catch (const tarvex::DataFileError& error) {
        EXPECT_STREQ(error.what(), "order 2 needs 0.0 GB for A and its copy; this machine has 0.0 GB available");
    }
    EXPECT_FALSE(std::filesystem::exists("x.dat"));
    request.options.availableMemory = tarvex::RunMemoryNeeded(2, 1, false);
    EXPECT_EQ(tarvex::Run(request).Discrepancy(), 0.0f);
    // The original program's run leaves running out of memory to the
    // allocation.
    EXPECT_FALSE(tarvex::RunRequest::OfFiles("m.dat", "s.dat", "x.dat", tarvex::RunOrder(2)).options.checkMemory);
}

// The identity of order n as text, 2 n^2 bytes, written to m.dat, and a
// column of ones to s.dat; with a tiny first pivot, its first two rows and
// elements of b are those of [1e-20 1; 1 1] x = [1 2], which the method,
// keeping the tiny pivot, solves inaccurately (the matrix is not singular).
void WriteIdentitySystem(int n, bool tinyFirstPivot = false)
{
    std::string matrix;
    matrix.reserve(static_cast<std::size_t>(2) * n * n);
    std::string row(static_cast<std::size_t>(2) * n, ' ');
    for (int c = 0; c < n; ++c)
        row[static_cast<std::size_t>(2) * c] = '0';
    for (int r = 0; r < n; ++r) {
        if (tinyFirstPivot && r < 2) {
            matrix += (r == 0 ? "1e-20 1" : "1 1") + row.substr(3);
            continue;
        }
        row[static_cast<std::size_t>(2) * r] = '1';
        matrix += row;
        row[static_cast<std::size_t>(2) * r] = '0';
    }
    TempFolder::Write("m.dat", matrix);
    matrix.clear();
    matrix.shrink_to_fit();
    std::string column = tinyFirstPivot ? "1\n2\n" : "";
    for (int r = tinyFirstPivot ? 2 : 0; r < n; ++r)
        column += "1\n";
    TempFolder::Write("s.dat", column);
}

// The largest resident size of the children run so far, in bytes.
std::uint64_t ChildrensPeak()
{
    struct rusage usage {};
    EXPECT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

// Room for the program itself, its libraries, threads' stacks and the
// reader's buffers.
constexpr std::uint64_t kRoom = std::uint64_t{96} << 20;

struct PeakCase {
    const char* name;
    int order;
    const char* arguments;
    bool keepsCopy;              // A kept beside the array the elimination works in
    bool tinyFirstPivot = false; // the method fails, and A is eliminated again by rows chosen by size
};

// What the check counts is what the run takes: tarvex-solve's peak (the
// identity, quick to eliminate), measured by getrusage. Over a matrix file
// at order 8000, with the report's estimate and refinement, it is the one n
// x n array the elimination works in, its residuals from passes over the
// file: 8 n^2 bytes and the count's band, never the 16 n^2 of A and a copy.
// Standard input cannot be read again: A is kept beside that array. Where
// the method fails, the check whether A is solvable eliminates A again in
// that one array, read from the file once more.
const PeakCase kPeakCases[] = {
    {"MatrixFileIsOneArray", 8000, "-n 8000 --refine --report", false},
    {"StandardInputIsAAndItsCopy", 4000, "-n 4000 -m - <m.dat", true},
    {"SolvabilityCheckIsOneArrayToo", 8000, "-n 8000 --report", false, true},
};

class MemoryPeak : public testing::TestWithParam<PeakCase> {};

TEST_P(MemoryPeak, IsWhatTheCheckCounts)
{
#ifdef TARVEX_SANITIZED
    GTEST_SKIP() << "the sanitizers' shadow memory is part of the peak";
#else
    const PeakCase& c = GetParam();
    const int n = c.order;
    TempFolder folder;
    WriteIdentitySystem(n, c.tinyFirstPivot);
    const SolveResult r = Solve(c.arguments);
    ASSERT_EQ(r.status, 0) << r.err;
    if (c.tinyFirstPivot) {
        EXPECT_NE(r.err.find("the method failed, not the problem"), std::string::npos) << r.err;
    } else {
        EXPECT_EQ(r.out.substr(0, 2), "0\n");
        EXPECT_EQ(TempFolder::Read("solution.dat").substr(0, 3), "1\r\n");
    }
    const std::uint64_t peak = ChildrensPeak();
    const std::uint64_t a = std::uint64_t{8} * n * n;
    EXPECT_GT(peak, c.keepsCopy ? 2 * a : a);
    EXPECT_LT(peak, tarvex::RunMemoryNeeded(n, 1, c.keepsCopy) + kRoom);
    if (!c.keepsCopy) {
        EXPECT_LT(peak, a + a / 4);
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoryPeak, testing::ValuesIn(kPeakCases),
                         [](const testing::TestParamInfo<PeakCase>& info) { return std::string(info.param.name); });

TEST(MemoryCheck, CountsTheArraysAndTheVectors)
{
    EXPECT_EQ(tarvex::RunMemoryNeeded(0, 1, true), 0u);
    EXPECT_EQ(tarvex::RunMemoryNeeded(0, 1, false), 0u);
    // 16 n^2 for A and its copy, 8 n (8 k + 8) for the vectors.
    EXPECT_EQ(tarvex::RunMemoryNeeded(1000, 1, true), 16000000u + 128000u);
    EXPECT_EQ(tarvex::RunMemoryNeeded(1000, 3, true), 16000000u + 256000u);
    // Read again: 8 n^2 and a band of rows (here all 1000 of them: 2^21
    // numbers hold more).
    EXPECT_EQ(tarvex::RunMemoryNeeded(1000, 1, false), 8000000u + 8000000u + 128000u);
    EXPECT_EQ(tarvex::RunMemoryNeeded(8000, 1, false), 512000000u + 8u * 262u * 8000u + 8u * 8000u * 16u);
    // Past 2^31 elements: no overflow of the count.
    const std::uint64_t n = 1 << 20;
    EXPECT_EQ(tarvex::RunMemoryNeeded(1 << 20, 1, true), 16 * n * n + 8 * n * 16);
    EXPECT_EQ(tarvex::RunMemoryNeeded(1 << 20, 1, false), 8 * n * n + 8 * 2 * n + 8 * n * 16);
}

} // namespace
