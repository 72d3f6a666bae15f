// The run as a request and a result: the order travels in them (given, or
// the column file's count), g_dimension only receives it, a run over arrays
// gives what the same run over files gives, and a limit in the request is
// the one the run keeps.
#include "run/run_computation.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// values, row by row, as an n x k block.
tarvex::Matrix Block(int n, int k, std::initializer_list<double> values)
{
    tarvex::Matrix m(n, k);
    int i = 0;
    for (const double v : values) {
        m.SetAt(i / k, i % k, v);
        ++i;
    }
    return m;
}

TEST(RunRequest, TheOrderFromTheColumnFileReachesTheResultAndGDimension)
{
    TempFolder folder;
    TempFolder::Write("m.dat", "2 0 0 0 4 0 0 0 8");
    TempFolder::Write("s.dat", "2 4 8");
    tarvex::g_dimension = 77;
    const tarvex::RunRequest request =
        tarvex::RunRequest::OfFiles("m.dat", "s.dat", "x.dat", tarvex::RunOrder::FromColumnFile());
    const tarvex::RunResult result = tarvex::Run(request);
    EXPECT_EQ(result.order, 3);
    EXPECT_EQ(result.reports.front().order, 3);
    EXPECT_TRUE(result.reports.front().orderFromColumnFile);
    EXPECT_EQ(tarvex::g_dimension, 3);
    EXPECT_EQ(TempFolder::Read("x.dat"), "1\r\n1\r\n1\r\n");

    // A stale g_dimension is never read back: a given order is the run's.
    tarvex::g_dimension = 1;
    const tarvex::RunResult given = tarvex::Run(tarvex::RunRequest::OfFiles("m.dat", "s.dat", "x.dat", 2));
    EXPECT_EQ(given.order, 2);
    EXPECT_EQ(given.x.front().m_count, 2);
    EXPECT_EQ(tarvex::g_dimension, 2);
}

TEST(RunRequest, ALimitInTheRequestIsTheRunsLimit)
{
    TempFolder folder;
    TempFolder::Write("m.dat", "1 0 0 1");
    TempFolder::Write("s.dat", "1 1");
    tarvex::RunRequest request = tarvex::RunRequest::OfFiles("m.dat", "s.dat", "x.dat", 2);
    request.options.maxOrder = 1;
    EXPECT_THROW(tarvex::Run(request), std::invalid_argument);
    request.order = tarvex::RunOrder::FromColumnFile();
    try {
        tarvex::Run(request);
        ADD_FAILURE() << "a column file beyond the limit ran";
    } catch (const tarvex::DataFileError& error) {
        EXPECT_NE(std::string(error.what()).find("holds more than 1 number"), std::string::npos) << error.what();
    }
}

// Arrays give what files holding the same numbers give: x, discrepancy,
// summary and the kinds of warnings; nothing is read, written or stored in
// g_dimension.
TEST(RunRequest, ArraysGiveWhatFilesGive)
{
    TempFolder folder;
    TempFolder::Write("m.dat", "0 1 2\n1 1e-18 1\n2 1 0\n");
    TempFolder::Write("b1.dat", "1 2 3");
    TempFolder::Write("b2.dat", "1 -1e999 3");
    tarvex::RunRequest files;
    tarvex::RunFiles inputs;
    inputs.columns.push_back({tarvex::NumberSource("b1.dat"), tarvex::SolutionSink("x1.dat")});
    inputs.columns.push_back({tarvex::NumberSource("b2.dat"), tarvex::SolutionSink("x2.dat")});
    files.inputs = inputs;
    files.order = 3;
    const tarvex::RunResult fromFiles = tarvex::Run(files);

    const tarvex::Matrix a = Block(3, 3, {0, 1, 2, 1, 1e-18, 1, 2, 1, 0});
    const tarvex::Matrix b = Block(3, 2, {1, 1, 2, -HUGE_VAL, 3, 3});
    tarvex::RunRequest arrays;
    arrays.inputs = tarvex::RunArrays{&a, &b};
    tarvex::g_dimension = 5;
    const tarvex::RunResult fromArrays = tarvex::Run(arrays);
    EXPECT_EQ(tarvex::g_dimension, 5);
    EXPECT_EQ(fromArrays.order, 3);
    ASSERT_EQ(fromArrays.reports.size(), 2u);
    for (std::size_t j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Bits(fromArrays.x[j].GetAt(i)), Bits(fromFiles.x[j].GetAt(i)));
        const tarvex::RunReport& r = fromArrays.reports[j];
        const tarvex::RunReport& f = fromFiles.reports[j];
        EXPECT_EQ(std::bit_cast<std::uint32_t>(r.discrepancy), std::bit_cast<std::uint32_t>(f.discrepancy));
        EXPECT_EQ(Bits(r.backwardError), Bits(f.backwardError));
        EXPECT_EQ(r.elimination.exchanges, f.elimination.exchanges);
        ASSERT_EQ(r.warnings.size(), f.warnings.size());
        for (std::size_t w = 0; w < r.warnings.size(); ++w) {
            EXPECT_EQ(r.warnings[w].kind, f.warnings[w].kind);
            EXPECT_EQ(r.warnings[w].index, f.warnings[w].index);
        }
    }
    // The second column's infinity is named with its place and value, and
    // from files with its file.
    ASSERT_FALSE(fromArrays.reports[1].warnings.empty());
    EXPECT_EQ(fromArrays.reports[1].warnings.front().index, 1);
    EXPECT_EQ(fromArrays.reports[1].warnings.front().value, -HUGE_VAL);
    EXPECT_EQ(fromArrays.reports[1].warnings.front().file, "");
    EXPECT_EQ(fromFiles.reports[1].warnings.front().file, "b2.dat");

    // x alone, when no report is asked for.
    arrays.options.report = false;
    const tarvex::RunResult bare = tarvex::Run(arrays);
    EXPECT_TRUE(bare.reports.empty());
    ASSERT_EQ(bare.x.size(), 2u);
    EXPECT_EQ(Bits(bare.x[0].GetAt(2)), Bits(fromFiles.x[0].GetAt(2)));
}

} // namespace

namespace {

// The run's messages are its callers' to finish: they name no option of
// any front end, and a caller's words go where the way it asked for the
// order belongs.
TEST(RunWords, FailuresAndWarningsNameNoOption)
{
    TempFolder folder;
    TempFolder::Write("m.dat", "1 2 3 4 5");
    TempFolder::Write("s.dat", "1 2");
    try {
        tarvex::Run(tarvex::RunRequest::OfFiles("m.dat", "s.dat", "x.dat", tarvex::RunOrder::FromColumnFile()));
        ADD_FAILURE() << "5 numbers for order 2 ran";
    } catch (const tarvex::DataFileError& error) {
        // The message names the working folder, whose random name may hold "-n"
        // itself: only the words around it count.
        const std::string what = error.what();
        std::string words = what;
        const std::string place = folder.Path().string();
        for (std::size_t at; (at = words.find(place)) != std::string::npos;)
            words.erase(at, place.size());
        EXPECT_EQ(words.find("-n"), std::string::npos) << what;
        EXPECT_EQ(error.Failure().kind, tarvex::DataFileFailure::Kind::OrderCount);
        const std::string worded = error.Failure().Text("without -n");
        EXPECT_NE(worded.find(": without -n the order is the column file's count, 2, and the matrix file must hold "
                              "exactly 4 numbers."),
                  std::string::npos)
            << worded;
        EXPECT_EQ(worded.substr(0, worded.find(':')), what.substr(0, what.find(':')));
    }

    tarvex::RunRequest request = tarvex::RunRequest::OfFiles("m.dat", "s.dat", "x.dat", 1);
    request.options.warnUnusedNumbers = true;
    const tarvex::RunResult result = tarvex::Run(request);
    ASSERT_EQ(result.reports.front().warnings.size(), 2u);
    for (const tarvex::RunWarning& warning : result.reports.front().warnings) {
        SCOPED_TRACE(warning.text);
        EXPECT_EQ(warning.kind, tarvex::RunWarningKind::UnusedNumbers);
        EXPECT_EQ(warning.text.find("-n"), std::string::npos);
    }
    EXPECT_EQ(result.reports.front().warnings[0].text,
              "the matrix file \"m.dat\" holds more than the 1 number that order 1 uses");

    // As the original program runs, the numbers after those used unremarked.
    request.options.warnUnusedNumbers = false;
    EXPECT_TRUE(tarvex::Run(request).reports.front().warnings.empty());
}

} // namespace

namespace {

// A failing read inside a word whose first part earlier reads took: the
// message names where the word began when the reader still holds its
// start, and the failing read's own place when the word is longer than
// what it keeps behind (a scan from the cut counted the reads wrongly).
TEST(RunWords, RegressionALongWordIsNamedAtTheFailingRead)
{
    struct Case {
        const char* name;
        const char* matrix;
        const char* place;
    };
    // clang-format off
    const Case cases[] = {
        {"ShortWord", "1 2x 3 4",                              "row 1, column 2"},
        {"LongWord",  "1+2+3+4+5+6+7+8+9+1+2+3+4x",            "row 4, column 2"}, // 25 bytes before x
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TempFolder::Write("m.dat", c.matrix);
        TempFolder::Write("s.dat", "1 2 3 4");
        try {
            tarvex::Run(tarvex::RunRequest::OfFiles("m.dat", "s.dat", "x.dat", 4));
            ADD_FAILURE() << "ran";
        } catch (const tarvex::DataFileError& error) {
            const std::string what = error.what();
            EXPECT_NE(what.find(std::string("holds text that is not a number at ") + c.place + " (line 1)"),
                      std::string::npos)
                << what;
        }
    }
}

} // namespace
