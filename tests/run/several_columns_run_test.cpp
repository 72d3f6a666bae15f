// A run of several right-hand sides against runs of each alone: the same
// x, discrepancy, backward error, elimination summary, warnings and
// solution file for each, the matrix file's warnings in every report.
#include "run/run_computation.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

std::vector<std::string> Texts(const tarvex::RunReport& report)
{
    std::vector<std::string> texts;
    for (const tarvex::RunWarning& warning : report.warnings)
        texts.push_back(warning.text);
    return texts;
}

} // namespace

TEST(SeveralColumnsRun, EachReportIsThatOfARunAlone)
{
    TempFolder folder;
    // Order 3 with a zero pivot exchanged and a tiny one; the matrix file
    // holds one number more than the order uses. The columns: ordinary,
    // one beyond the double range, one with more numbers than the order
    // uses; each is judged on its own.
    TempFolder::Write("m.dat", "0 1 2\n1 1e-18 1\n2 1 0\n9\n");
    TempFolder::Write("b1.dat", "1 2 3");
    TempFolder::Write("b2.dat", "1 -1e999 3");
    TempFolder::Write("b3.dat", "1e300 1e-300 -7 8");
    const std::vector<std::pair<std::string, std::string>> files{
        {"b1.dat", "x1.dat"}, {"b2.dat", "x2.dat"}, {"b3.dat", "x3.dat"}};
    tarvex::RunRequest request;
    tarvex::RunFiles inputs;
    for (const auto& [column, solution] : files)
        inputs.columns.push_back({tarvex::NumberSource(column), tarvex::SolutionSink(solution)});
    request.inputs = inputs;
    request.order = 3;
    request.options.warnUnusedNumbers = true;
    const tarvex::RunResult result = tarvex::Run(request);
    const std::vector<tarvex::RunReport>& reports = result.reports;
    ASSERT_EQ(reports.size(), 3u);
    ASSERT_EQ(result.x.size(), 3u);
    for (std::size_t j = 0; j < files.size(); ++j) {
        SCOPED_TRACE(files[j].first);
        tarvex::RunRequest one = tarvex::RunRequest::OfFiles("m.dat", files[j].first, "alone.dat", 3);
        one.options = request.options;
        const tarvex::RunResult aloneResult = tarvex::Run(one);
        const tarvex::RunReport& alone = aloneResult.reports.front();
        EXPECT_EQ(Bits(result.Discrepancy(j)), Bits(alone.discrepancy));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Bits(result.x[j].GetAt(i)), Bits(aloneResult.x.front().GetAt(i)));
        EXPECT_EQ(Bits(reports[j].backwardError), Bits(alone.backwardError));
        EXPECT_EQ(reports[j].solutionFinite, alone.solutionFinite);
        EXPECT_EQ(reports[j].order, 3);
        EXPECT_EQ(reports[j].elimination.exchanges, alone.elimination.exchanges);
        EXPECT_EQ(Bits(reports[j].elimination.smallestPivot), Bits(alone.elimination.smallestPivot));
        EXPECT_EQ(TempFolder::Read(files[j].second), TempFolder::Read("alone.dat"));
        EXPECT_EQ(Texts(reports[j]), Texts(alone));
        ASSERT_FALSE(reports[j].warnings.empty());
        EXPECT_TRUE(reports[j].warnings.front().ofMatrixFile);
    }
}
