// A matrix file read again after the elimination, in place of a copy of A:
// the passes give the doubles and sums the kept matrix gives, bit for bit,
// band after band; and a file that changed between the reads is refused by
// name, before any solution is written. The changes are made by the hook
// called before each pass, so each case is repeatable.
#include "run/matrix_passes.h"
#include "run/run_computation.h"
#include "run/run_reading.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

using tarvex::Matrix;
using tarvex::MatrixPasses;
using tarvex::Vector;

// Order of more rows than one band holds (2^21 numbers: 1398 rows here),
// so that a pass reads two bands, the second shorter.
constexpr int kOrder = 1500;

// Numbers of all sizes and signs with 17 digits, so that every conversion
// counts.
std::string RandomText(int count, unsigned seed, int perLine)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-3, 3);
    std::string text;
    char number[40];
    for (int i = 0; i < count; ++i) {
        std::snprintf(number, sizeof number, "%.16e", std::ldexp(mantissa(random), exponent(random)));
        text += number;
        text += (i + 1) % perLine == 0 ? "\n" : " ";
    }
    return text;
}

// Dates the file a day back, so that a later write gives it a time of its
// own however coarse the file system's clock.
void DateBack(const char* name)
{
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 86400;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, name, times, 0), 0);
}

bool SameBits(const Vector& a, const Vector& b)
{
    return a.m_count == b.m_count && std::memcmp(a.m_data, b.m_data, sizeof(double) * a.m_count) == 0;
}

class SecondPass : public testing::Test {
protected:
    void SetUp() override
    {
        TempFolder::Write("m.dat", RandomText(kOrder * kOrder, 1, kOrder));
        TempFolder::Write("s.dat", RandomText(kOrder, 2, 1));
        TempFolder::Write("t.dat", RandomText(kOrder, 3, 1));
        DateBack("m.dat");
    }
    void TearDown() override { MatrixPasses::SetBeforePassOverFile(nullptr); }

    TempFolder m_folder;
};

// The same residuals from the file as from A in memory, for every x.
TEST_F(SecondPass, GivesTheKeptMatrixsSumsBitForBit)
{
    const tarvex::NumberSource source("m.dat");
    const Matrix a = tarvex::ReadMatrix(source, kOrder);
    std::unique_ptr<tarvex::NumberReader> reader = source.Open();
    const MatrixPasses again(source, kOrder, tarvex::StampWhenOpened(*reader));
    reader.reset();
    const MatrixPasses kept(a);
    std::vector<Vector> x = {tarvex::ReadColumn(tarvex::NumberSource("s.dat"), kOrder),
                             tarvex::ReadColumn(tarvex::NumberSource("t.dat"), kOrder)};
    std::vector<Vector> b = {x[1], x[0]};
    std::vector<Vector> products[2];
    std::vector<Vector> extended[2];
    again.Pass(x, b, &products[0], &extended[0]);
    kept.Pass(x, b, &products[1], &extended[1]);
    for (std::size_t j = 0; j < x.size(); ++j) {
        EXPECT_TRUE(SameBits(products[0][j], products[1][j])) << j;
        EXPECT_TRUE(SameBits(extended[0][j], extended[1][j])) << j;
    }
    EXPECT_TRUE(SameBits(again.ExtendedResidual(x[0], nullptr, b[0]), extended[1][0]));
    // With a tail, band by band as on the whole.
    EXPECT_TRUE(SameBits(again.ExtendedResidual(x[0], &x[1], b[0]), kept.ExtendedResidual(x[0], &x[1], b[0])));
    const Matrix whole = again.Whole();
    EXPECT_EQ(std::memcmp(whole.m_data, a.m_data, sizeof(double) * kOrder * kOrder), 0);
}

struct RunCase {
    const char* name;
    tarvex::Pivoting pivoting;
    bool refine;
    bool twoColumns;
};

const RunCase kRunCases[] = {
    {"Method", tarvex::Pivoting::kMethod, false, false},
    {"MethodRefined", tarvex::Pivoting::kMethod, true, false},
    {"PartialRefinedTwoColumns", tarvex::Pivoting::kPartial, true, true},
};

class SecondPassRun : public SecondPass, public testing::WithParamInterface<RunCase> {};

tarvex::RunRequest FileRequest(const RunCase& c)
{
    tarvex::RunRequest request = tarvex::RunRequest::OfFiles("m.dat", "s.dat", "x.dat", tarvex::RunOrder(kOrder));
    if (c.twoColumns)
        std::get<tarvex::RunFiles>(request.inputs)
            .columns.push_back({tarvex::NumberSource("t.dat"), tarvex::SolutionSink("y.dat")});
    request.options.pivoting = c.pivoting;
    request.options.refine = c.refine;
    return request;
}

// b of the case's columns (s.dat, and t.dat for a second), as read.
Matrix RightHandSides(const RunCase& c)
{
    const Vector s = tarvex::ReadColumn(tarvex::NumberSource("s.dat"), kOrder);
    const Vector t = tarvex::ReadColumn(tarvex::NumberSource("t.dat"), kOrder);
    const int k = c.twoColumns ? 2 : 1;
    Matrix b(kOrder, k, tarvex::Matrix::Unset{});
    for (int r = 0; r < kOrder; ++r) {
        b.SetAt(r, 0, s.m_data[r]);
        if (k == 2)
            b.SetAt(r, 1, t.m_data[r]);
    }
    return b;
}

// The run over arrays of the case.
tarvex::RunResult RunOverArrays(const RunCase& c, const tarvex::RunArrays& arrays)
{
    tarvex::RunRequest request;
    request.inputs = arrays;
    request.options.pivoting = c.pivoting;
    request.options.refine = c.refine;
    return tarvex::Run(request);
}

// x, the discrepancy and the report's figures, bit for bit.
void ExpectSameResults(const tarvex::RunResult& got, const tarvex::RunResult& wanted)
{
    ASSERT_EQ(got.x.size(), wanted.x.size());
    ASSERT_EQ(got.reports.size(), wanted.reports.size());
    for (std::size_t j = 0; j < got.x.size(); ++j) {
        EXPECT_TRUE(SameBits(got.x[j], wanted.x[j])) << j;
        const tarvex::RunReport& g = got.reports[j];
        const tarvex::RunReport& w = wanted.reports[j];
        EXPECT_EQ(g.sumOfSquares, w.sumOfSquares) << j;
        EXPECT_EQ(g.backwardError, w.backwardError) << j;
        EXPECT_EQ(g.condition, w.condition) << j;
        EXPECT_EQ(g.errorBound, w.errorBound) << j;
        EXPECT_EQ(g.refinementSteps, w.refinementSteps) << j;
        EXPECT_EQ(g.backwardErrorBeforeRefinement, w.backwardErrorBeforeRefinement) << j;
    }
}

// A run over the file (its residuals read again) and over the same numbers
// as arrays (the caller's matrix kept): the same x, discrepancy and report.
TEST_P(SecondPassRun, GivesTheRunOverTheKeptMatrix)
{
    const RunCase& c = GetParam();
    int passes = 0;
    MatrixPasses::SetBeforePassOverFile([&](const char*) { ++passes; });
    const tarvex::RunResult files = tarvex::Run(FileRequest(c));
    EXPECT_GE(passes, c.refine ? 2 : 1);
    const Matrix a = tarvex::ReadMatrix(tarvex::NumberSource("m.dat"), kOrder);
    const Matrix b = RightHandSides(c);
    ExpectSameResults(files, RunOverArrays(c, tarvex::RunArrays{&a, &b}));
}

// A caller that holds A itself and hands the run a copy of it: the
// elimination works in the copy (left empty), the residuals read the
// caller's elements, and every result is that of the run that copies A.
TEST_P(SecondPassRun, OverTheCallersElementsGivesTheRunThatCopies)
{
    const RunCase& c = GetParam();
    const Matrix a = tarvex::ReadMatrix(tarvex::NumberSource("m.dat"), kOrder);
    const Matrix b = RightHandSides(c);
    const tarvex::RunResult copied = RunOverArrays(c, tarvex::RunArrays{&a, &b});
    Matrix copy(a);
    const tarvex::RunResult handed = RunOverArrays(c, tarvex::RunArrays{&copy, &b, &copy, a.m_data});
    EXPECT_EQ(copy.m_rows, 0);
    ExpectSameResults(handed, copied);
}

INSTANTIATE_TEST_SUITE_P(Cases, SecondPassRun, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

struct ChangeCase {
    const char* name;
    bool refine;
    std::function<void()> change;
};

const ChangeCase kChangeCases[] = {
    {"Grown", false, [] { std::ofstream("m.dat", std::ios::app) << "\n"; }},
    {"RewrittenInPlaceWithItsSize", false,
     [] {
         std::fstream file("m.dat", std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(1);
         file.put('7');
     }},
    {"CutShort", false, [] { std::filesystem::resize_file("m.dat", std::filesystem::file_size("m.dat") / 2); }},
    {"Removed", false, [] { std::filesystem::remove("m.dat"); }},
    // Changed before the first of the refinement's residuals.
    {"GrownBeforeTheRefinement", true, [] { std::ofstream("m.dat", std::ios::app) << "\n"; }},
};

class SecondPassChange : public SecondPass, public testing::WithParamInterface<ChangeCase> {};

// The run fails with a message that names the file, and the previous
// solution file stays as it was.
TEST_P(SecondPassChange, IsRefusedBeforeAnySolutionIsWritten)
{
    const ChangeCase& c = GetParam();
    TempFolder::Write("x.dat", "kept\n");
    bool changed = false;
    MatrixPasses::SetBeforePassOverFile([&](const char* name) {
        EXPECT_STREQ(name, "m.dat");
        if (!changed)
            c.change();
        changed = true;
    });
    tarvex::RunRequest request = tarvex::RunRequest::OfFiles("m.dat", "s.dat", "x.dat", tarvex::RunOrder(kOrder));
    request.options.refine = c.refine;
    try {
        tarvex::Run(request);
        ADD_FAILURE() << "the run did not fail";
    } catch (const tarvex::DataFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "The matrix file \"m.dat\" in the folder \"" + std::filesystem::current_path().string() +
                      "\" changed while the run used it: read again for the discrepancy, its size, time of change "
                      "or numbers are not what they were. No solution was written.");
    }
    EXPECT_TRUE(changed);
    EXPECT_EQ(TempFolder::Read("x.dat"), "kept\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, SecondPassChange, testing::ValuesIn(kChangeCases),
                         [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// Standard input and other streams cannot be read again: their A is kept,
// and no pass reads a file.
TEST_F(SecondPass, IsNotMadeOverAPipe)
{
    int passes = 0;
    MatrixPasses::SetBeforePassOverFile([&](const char*) { ++passes; });
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    std::thread writer([] { std::ofstream("pipe", std::ios::binary) << TempFolder::Read("m.dat"); });
    const tarvex::RunResult piped =
        tarvex::Run(tarvex::RunRequest::OfFiles("pipe", "s.dat", "y.dat", tarvex::RunOrder(kOrder)));
    writer.join();
    EXPECT_EQ(passes, 0);
    const tarvex::RunResult file =
        tarvex::Run(tarvex::RunRequest::OfFiles("m.dat", "s.dat", "x.dat", tarvex::RunOrder(kOrder)));
    EXPECT_EQ(passes, 1);
    EXPECT_TRUE(SameBits(piped.x.front(), file.x.front()));
    EXPECT_EQ(piped.reports.front().sumOfSquares, file.reports.front().sumOfSquares);
    EXPECT_EQ(TempFolder::Read("x.dat"), TempFolder::Read("y.dat"));
}

} // namespace
