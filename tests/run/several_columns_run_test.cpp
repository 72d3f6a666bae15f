// RunComputation for several right-hand sides against runs of each alone:
// the same discrepancy, backward error, elimination summary, warnings and
// solution file for each, the matrix file's warnings in every report.
#include "run/run_computation.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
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
    const std::vector<tarvex::RunFiles> files{{"b1.dat", "x1.dat"}, {"b2.dat", "x2.dat"}, {"b3.dat", "x3.dat"}};
    tarvex::RunOptions options;
    options.checkUnusedNumbers = true;
    std::vector<tarvex::RunReport> reports;
    const std::vector<float> discrepancies = tarvex::RunComputation("m.dat", files, 3, options, reports);
    ASSERT_EQ(discrepancies.size(), 3u);
    ASSERT_EQ(reports.size(), 3u);
    for (std::size_t j = 0; j < files.size(); ++j) {
        SCOPED_TRACE(files[j].columnFile);
        tarvex::RunReport alone;
        const float discrepancy =
            tarvex::RunComputation("m.dat", files[j].columnFile.c_str(), "alone.dat", 3, options, alone);
        EXPECT_EQ(Bits(discrepancies[j]), Bits(discrepancy));
        EXPECT_EQ(Bits(reports[j].discrepancy), Bits(alone.discrepancy));
        EXPECT_EQ(Bits(reports[j].backwardError), Bits(alone.backwardError));
        EXPECT_EQ(reports[j].solutionFinite, alone.solutionFinite);
        EXPECT_EQ(reports[j].order, 3);
        EXPECT_EQ(reports[j].elimination.exchanges, alone.elimination.exchanges);
        EXPECT_EQ(Bits(reports[j].elimination.smallestPivot), Bits(alone.elimination.smallestPivot));
        EXPECT_EQ(TempFolder::Read(files[j].solutionFile), TempFolder::Read("alone.dat"));
        EXPECT_EQ(Texts(reports[j]), Texts(alone));
        ASSERT_FALSE(reports[j].warnings.empty());
        EXPECT_TRUE(reports[j].warnings.front().ofMatrixFile);
    }
}
