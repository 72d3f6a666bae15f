// What a run reports beside x: its summary and warnings, and the reader's
// look at whether a file holds more numbers than the order uses, which reads
// at most one number and never waits for a pipe's writer.
#include "run/number_reader.h"
#include "run/run_computation.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using tarvex::NumberReader;

namespace {

struct ProbeCase {
    const char* name;
    const char* text;
    int numbersUsed;
    bool holdsMore;
};

// clang-format off
const ProbeCase kProbeCases[] = {
    {"Exact",              "1 2 3\n",    3, false},
    {"OneMore",            "1 2 3 4",    3, true},
    {"TextAfter",          "1 2 3 x",    3, false}, // not a number: the reading rules ignore it
    {"WhitespaceAfter",    "1 2 3 \r\n\t", 3, false},
    {"ExponentGivenBack",  "1 2 3e",     3, false}, // "e" starts the next read and is no number
};
// clang-format on

TEST(HoldsAnotherNumber, ReadsAtMostTheNextNumber)
{
    for (const ProbeCase& c : kProbeCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TempFolder::Write("m.dat", c.text);
        NumberReader reader("m.dat");
        double value = 0;
        for (int i = 0; i < c.numbersUsed; ++i)
            ASSERT_TRUE(reader.Read(value));
        EXPECT_EQ(reader.HoldsAnotherNumber(), c.holdsMore);
    }
}

// A writer that keeps its end of the pipe open: the look goes no further
// than the bytes that have arrived.
TEST(HoldsAnotherNumber, NeverWaitsForAPipesWriter)
{
    for (const bool more : {false, true}) {
        SCOPED_TRACE(more ? "a number has arrived" : "only blanks have arrived");
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        // Enough bytes for a read to return whatever the reader asks for.
        const std::string text = std::string(more ? "1 2" : "1  ") + std::string(64, ' ');
        ASSERT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        const std::string name = "/dev/fd/" + std::to_string(ends[0]);
        auto probe = std::async(std::launch::async, [&] {
            NumberReader reader(name.c_str());
            double value = 0;
            return reader.Read(value) && value == 1 && reader.HoldsAnotherNumber();
        });
        const bool ended = probe.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        ::close(ends[1]); // lets a waiting probe end
        EXPECT_TRUE(ended);
        EXPECT_EQ(probe.get(), more);
        ::close(ends[0]);
    }
}

TEST(RunReport, ASoundSystemGivesNoWarning)
{
    TempFolder folder;
    TempFolder::Write("m.dat", "0 1 2\n1 5 1\n2 1 6\n");
    TempFolder::Write("s.dat", "1\n2\n3\n");
    const tarvex::RunReport report =
        tarvex::Run(tarvex::RunRequest::OfFiles("m.dat", "s.dat", "solution.dat", 3)).reports.front();
    const float discrepancy = report.discrepancy;
    const std::string solution = TempFolder::Read("solution.dat");
    EXPECT_EQ(discrepancy, tarvex::RunComputation("m.dat", "s.dat", "solution.dat", 3));
    EXPECT_EQ(TempFolder::Read("solution.dat"), solution);
    EXPECT_EQ(report.order, 3);
    EXPECT_TRUE(report.warnings.empty());
    EXPECT_FALSE(report.NotFinite());
    EXPECT_EQ(report.elimination.exchanges, 1);
    EXPECT_LT(report.backwardError, 1e-15);
    EXPECT_GE(report.seconds.reading, 0.0);
    EXPECT_GE(report.seconds.discrepancy, 0.0);
}

// A number beyond the double range from a file that cannot be read again:
// the warning says where, without the text.
TEST(RunReport, ANonFiniteNumberFromAFifoIsPlacedWithoutItsText)
{
    TempFolder folder;
    ASSERT_EQ(::mkfifo("m.fifo", 0600), 0);
    TempFolder::Write("s.dat", "1 2");
    std::thread writer([] {
        const int file = ::open("m.fifo", O_WRONLY);
        const std::string text = "1 1 -1e999 1";
        EXPECT_EQ(::write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(file);
    });
    const tarvex::RunReport report =
        tarvex::Run(tarvex::RunRequest::OfFiles("m.fifo", "s.dat", "solution.dat", 2)).reports.front();
    writer.join();
    ASSERT_EQ(report.warnings.size(), 1u);
    EXPECT_EQ(report.warnings[0].kind, tarvex::RunWarningKind::NonFiniteInput);
    EXPECT_EQ(report.warnings[0].text,
              "the matrix file holds a number beyond the double range at row 2, column 1: it reads as -infinity");
    EXPECT_TRUE(report.NotFinite());
}

} // namespace
