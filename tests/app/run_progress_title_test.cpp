#include "app/run_progress_title.h"

#include <gtest/gtest.h>

#include <string>

using tarvex::RunProgressTitle;
using tarvex::RunStage;

TEST(RunProgressTitle, StageAndWholePercentDone)
{
    struct Case {
        const char* name;
        RunStage stage;
        double fraction;
        const char* title;
    };
    // clang-format off
    const Case cases[] = {
        {"Start",            RunStage::Reading,     0.0,    "Tarvex - reading 0%"},
        {"RoundedDown",      RunStage::Elimination, 0.4666, "Tarvex - elimination 46%"},
        {"NotDoneIsNot100",  RunStage::Elimination, 0.9999, "Tarvex - elimination 99%"},
        {"Done",             RunStage::Writing,     1.0,    "Tarvex - writing 100%"},
        {"PastTheEnd",       RunStage::Writing,     1.25,   "Tarvex - writing 100%"},
        {"NoMeasure",        RunStage::Discrepancy, -1.0,   "Tarvex - discrepancy"},
    };
    // clang-format on
    for (const Case& c : cases) {
        RunProgressTitle progress;
        progress.OnProgress(c.stage, c.fraction);
        EXPECT_EQ(progress.Title("Tarvex"), c.title) << c.name;
    }
}

TEST(RunProgressTitle, AWaitForAWriterShowsUntilItEnds)
{
    RunProgressTitle progress;
    progress.OnProgress(RunStage::Reading, 0.0);
    progress.OnWriterWait(true, "waiting for a writer on the named pipe \"m.dat\" (the matrix file)");
    progress.OnWriterWait(true, "waiting for a writer on the named pipe \"s.dat\" (the column file)");
    EXPECT_EQ(progress.Title("Tarvex"), "Tarvex - waiting for a writer on the named pipe \"s.dat\" (the column file)");
    progress.OnWriterWait(false, "waiting for a writer on the named pipe \"s.dat\" (the column file)");
    EXPECT_EQ(progress.Title("Tarvex"), "Tarvex - waiting for a writer on the named pipe \"m.dat\" (the matrix file)");
    progress.OnWriterWait(false, "waiting for a writer on the named pipe \"m.dat\" (the matrix file)");
    EXPECT_EQ(progress.Title("Tarvex"), "Tarvex - reading 0%");
}
