// tarvex-solve when memory runs out: every allocation of the command fails
// in turn, from reading the options to printing the discrepancy, with and
// without the progress display. Each time the command ends with exactly
// "tarvex-solve: Out of memory." and status 1, leaving no temporary file and
// the previous solution file (or, past the writing, the complete new one).
#include "cli/progress_display.h"
#include "cli/solve_command.h"
#include "failing_allocator.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Names = std::vector<std::string>;
using namespace std::chrono_literals;

constexpr char kSolution[] = "-0.0638297872340425\r\n0.319148936170213\r\n0.468085106382979\r\n";

std::string Text(std::FILE* file)
{
    std::string text;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    return text;
}

TEST(AllocationFault, TarvexSolveReportsOutOfMemory)
{
    for (const bool progress : {false, true}) {
        SCOPED_TRACE(progress ? "with progress" : "without progress");
        const int terminal = progress ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
        int failures = 0;
        for (long count = 0;; ++count) {
            SCOPED_TRACE("allocation " + std::to_string(count + 1));
            TempFolder folder;
            // Names too long for a string's own buffer: reading the options
            // allocates too.
            TempFolder::Write("matrix-of-the-system.dat", "4 1 2\n1 5 1\n2 1 6\n");
            TempFolder::Write("s.dat", "1\n2\n3\n");
            TempFolder::Write("solution.dat", "previous");
            std::FILE* out = std::tmpfile();
            std::FILE* err = std::tmpfile();
            const std::vector<std::string> arguments{"-n", "3", "--matrix=matrix-of-the-system.dat"};
            failing_allocator::FailAfter(count);
            const int status = tarvex::RunSolveCommand(arguments, out, err, terminal);
            failing_allocator::Stop();
            const std::string printed = Text(out);
            const std::string error = Text(err);
            std::fclose(out);
            std::fclose(err);
            EXPECT_EQ(folder.Entries(), (Names{"matrix-of-the-system.dat", "s.dat", "solution.dat"}));
            if (!failing_allocator::Failed()) {
                EXPECT_EQ(status, 0);
                EXPECT_EQ(printed, "4.93038e-032\n");
                EXPECT_EQ(TempFolder::Read("solution.dat"), kSolution);
                break;
            }
            ++failures;
            EXPECT_EQ(status, 1);
            EXPECT_EQ(printed, "");
            EXPECT_EQ(error, "tarvex-solve: Out of memory.\n");
            const std::string solution = TempFolder::Read("solution.dat");
            EXPECT_TRUE(solution == "previous" || solution == kSolution) << solution;
        }
        EXPECT_GT(failures, 3);
        if (terminal >= 0)
            ::close(terminal);
    }
}

// Memory that runs out on the display's own thread stops the display, not
// the process.
TEST(AllocationFault, ProgressDisplayStopsQuietly)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        // The thread is let through; the first line it draws is not.
        failing_allocator::FailAfter(1);
        tarvex::ProgressDisplay display(ends[1], 0ms, 1ms);
        display.OnProgress(tarvex::RunStage::Elimination, -1.0);
        for (int i = 0; i < 1000 && !failing_allocator::Failed(); ++i)
            std::this_thread::sleep_for(1ms);
        failing_allocator::Stop();
        EXPECT_TRUE(failing_allocator::Failed());
    }
    ::close(ends[1]);
    ::close(ends[0]);
}

} // namespace
