#include "cli/progress_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using tarvex::ProgressDisplay;
using tarvex::RunStage;
using namespace std::chrono_literals;

namespace {

std::string ReadAll(int file)
{
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(file, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

TEST(ProgressDisplay, ShowsTheStageAndClearsTheLine)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        ProgressDisplay display(ends[1], 0ms, 1h);
        // Blocks until the display has drawn its first line.
        char first;
        ASSERT_EQ(::read(ends[0], &first, 1), 1);
        EXPECT_EQ(first, '\r');
    }
    ::close(ends[1]);
    const std::string rest = ReadAll(ends[0]);
    ::close(ends[0]);
    // A run starts with reading, before it can say how far it has come.
    EXPECT_EQ(rest.substr(0, 24), "tarvex-solve: reading...");
    EXPECT_EQ(rest.substr(24), "\r" + std::string(24, ' ') + "\r");
}

// The percentage, and the time left once a stage has run for 5 seconds:
// the time so far scaled by the work left.
TEST(ProgressDisplay, TextShowsPercentageAndTimeLeft)
{
    using Seconds = std::chrono::duration<double>;
    struct Case {
        RunStage stage;
        double fraction;
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {RunStage::Reading, -1.0, 100.0, "reading..."},
        {RunStage::Elimination, 0.0, 100.0, "elimination 0%"},
        {RunStage::Elimination, 0.5, 4.9, "elimination 50%"},
        {RunStage::Elimination, 0.5, 5.0, "elimination 50%, about 5 s left"},
        {RunStage::Elimination, 0.25, 30.0, "elimination 25%, about 1 min 30 s left"},
        {RunStage::Writing, 0.999, 6.0, "writing 99%, about 1 s left"},
        {RunStage::Elimination, 0.01, 100.0, "elimination 1%, about 2 h 45 min left"},
        {RunStage::Writing, 1.0, 10.0, "writing 100%"},
        {RunStage::Discrepancy, -1.0, 0.0, "discrepancy..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tarvex::ProgressText(c.stage, c.fraction, Seconds(c.seconds)), c.text);
}

// A notice replaces the progress line, which is drawn again below it.
TEST(ProgressDisplay, ALineOfItsOwnClearsTheProgressLine)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string line = "tarvex-solve: reading...";
    const std::string cleared = "\r" + std::string(line.size(), ' ') + "\r";
    const std::string expected = "\r" + line + cleared + "tarvex-solve: waiting\n\r" + line;
    std::string seen;
    {
        ProgressDisplay display(ends[1], 0ms, 10ms);
        // The first line, then the notice, then the line drawn again (read
        // as it comes, for ten seconds at most).
        char c;
        ASSERT_EQ(::read(ends[0], &c, 1), 1);
        seen += c;
        display.ShowLine("tarvex-solve: waiting\n");
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
        for (const auto until = std::chrono::steady_clock::now() + 10s;
             seen.size() < expected.size() && std::chrono::steady_clock::now() < until;) {
            if (::read(ends[0], &c, 1) == 1)
                seen += c;
            else
                std::this_thread::sleep_for(1ms);
        }
    }
    ::close(ends[1]);
    EXPECT_EQ(seen, expected);
    ::close(ends[0]);
}

TEST(ProgressDisplay, ShortRunShowsNothing)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        ProgressDisplay display(ends[1], 1h, 1h);
        display.OnProgress(RunStage::Writing, 0.5);
    }
    ::close(ends[1]);
    EXPECT_EQ(ReadAll(ends[0]), "");
    ::close(ends[0]);
}

} // namespace
