#include "cli/progress_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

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
