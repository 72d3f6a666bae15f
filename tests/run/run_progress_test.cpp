// What a run tells its observer: the stages in order and, within each stage
// that measures itself, fractions that never go back and end at 1.
#include "run/run_computation.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

using tarvex::RunObserver;
using tarvex::RunStage;

namespace {

class Recorder : public RunObserver {
public:
    void OnProgress(RunStage stage, double fraction) override
    {
        reports.emplace_back(stage, fraction);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::pair<RunStage, double>> reports;
    std::vector<std::thread::id> threads;
};

// The fractions reported for one stage, in order.
std::vector<double> FractionsOf(const Recorder& recorder, RunStage stage)
{
    std::vector<double> fractions;
    for (const auto& [s, f] : recorder.reports)
        if (s == stage)
            fractions.push_back(f);
    return fractions;
}

TEST(RunProgress, FractionsNeverDecreaseAndEndAtOne)
{
    // An order of several panels of the blocked elimination, so that it
    // reports between its start and its end.
    constexpr int n = 700;
    TempFolder folder;
    std::string matrix;
    std::string column;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            matrix += i == j ? "4 " : (j == i + 1 || j + 1 == i) ? "1 " : "0 ";
        matrix += "\n";
        column += "1\n";
    }
    TempFolder::Write("m.dat", matrix);
    TempFolder::Write("s.dat", column);
    Recorder recorder;
    tarvex::RunComputation("m.dat", "s.dat", "solution.dat", n, &recorder);

    ASSERT_FALSE(recorder.reports.empty());
    for (std::size_t i = 1; i < recorder.reports.size(); ++i)
        EXPECT_LE(recorder.reports[i - 1].first, recorder.reports[i].first) << "stages out of order at report " << i;
    EXPECT_EQ(recorder.reports.back().first, RunStage::Discrepancy);
    for (const RunStage stage : {RunStage::Reading, RunStage::Elimination, RunStage::Writing}) {
        SCOPED_TRACE(static_cast<int>(stage));
        const std::vector<double> fractions = FractionsOf(recorder, stage);
        ASSERT_FALSE(fractions.empty());
        EXPECT_EQ(fractions.front(), 0.0);
        for (std::size_t i = 1; i < fractions.size(); ++i) {
            EXPECT_LE(fractions[i - 1], fractions[i]) << "report " << i;
            EXPECT_LE(fractions[i], 1.0);
        }
        EXPECT_EQ(fractions.back(), 1.0);
    }
    // The elimination's figure moves while it works, not only at its ends.
    const std::vector<double> elimination = FractionsOf(recorder, RunStage::Elimination);
    std::size_t between = 0;
    for (const double f : elimination)
        between += f > 0.0 && f < 1.0;
    EXPECT_GE(between, 2u);
    // All on the thread that runs the computation.
    for (const std::thread::id& id : recorder.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

} // namespace
