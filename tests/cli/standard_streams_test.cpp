// tarvex-solve on standard input and output, and on pipes whose writer keeps
// them open: a read ends as soon as the numbers it needs have arrived.
#include "child_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

// How long a run that should end at once may take before it counts as
// stuck; far beyond any real run, it only keeps a hang from stopping the
// suite.
constexpr auto kStuck = std::chrono::seconds(60);

// tarvex-solve with arguments, standard input the read end of a pipe whose
// write end this process keeps open while it writes the pieces.
struct PipedRun {
    ChildResult result;
    bool stuck = false;
};

// Waits for the child to end, and kills it when it is stuck.
PipedRun WaitUnlessStuck(pid_t child)
{
    PipedRun run;
    const auto start = std::chrono::steady_clock::now();
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0) {
        if (std::chrono::steady_clock::now() - start > kStuck) {
            run.stuck = true;
            ::kill(child, SIGKILL);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.result = WaitForChild(child);
    return run;
}

PipedRun SolveFromHeldPipe(const std::vector<std::string>& arguments, const std::vector<std::string>& pieces)
{
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    std::vector<std::string> command{TARVEX_SOLVE};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const pid_t child = StartChild(command, {}, [&] {
        ::dup2(ends[0], STDIN_FILENO);
        ::close(ends[0]);
        ::close(ends[1]);
    });
    ::close(ends[0]);
    for (const std::string& piece : pieces)
        EXPECT_EQ(::write(ends[1], piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    // The writer is alive and the pipe open: the run must end by itself.
    PipedRun run = WaitUnlessStuck(child);
    ::close(ends[1]);
    return run;
}

TEST(StandardStreams, PipeHeldOpenByItsWriterEndsTheRun)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"ColumnOnDevStdin", {"-n", "2", "-c", "/dev/stdin"}, {"2 4\n"}},
        {"ColumnOnDash", {"-n", "2", "-c", "-"}, {"2 4\n"}},
        // The last number ends with the line end that follows it.
        {"MatrixInPieces", {"-n", "2", "-m", "-"}, {"2 0", " 0", " 2", "\n"}},
        {"MatrixWithByteOrderMark", {"-n", "2", "-m", "-"}, {"\xEF\xBB", "\xBF" "2 0 0 2 "}},
        // Numbers after those the order needs are not waited for.
        {"MoreThanNeeded", {"-n", "2", "-c", "-"}, {"2 4 6 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TempFolder::Write("m.dat", "2 0 0 2");
        TempFolder::Write("s.dat", "2 4");
        const PipedRun run = SolveFromHeldPipe(c.arguments, c.pieces);
        ASSERT_FALSE(run.stuck);
        EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
        EXPECT_EQ(run.result.out, "0\n");
        EXPECT_EQ(TempFolder::Read("solution.dat"), "1\r\n2\r\n");
    }
}

TEST(StandardStreams, SolutionOnStandardOutputAndDiscrepancyOnStandardError)
{
    TempFolder folder;
    TempFolder::Write("m.dat", "2 0 0 2");
    const PipedRun run = SolveFromHeldPipe({"-n", "2", "-c", "-", "-s", "-"}, {"2 4\n"});
    ASSERT_FALSE(run.stuck);
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(run.result.out, "1\r\n2\r\n");
    EXPECT_EQ(run.result.err, "0\n");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"m.dat"});
}

TEST(StandardStreams, ErrorsNameStandardInput)
{
    TempFolder folder;
    TempFolder::Write("m.dat", "2 0 0 2");
    TempFolder::Write("solution.dat", "previous");
    const PipedRun bad = SolveFromHeldPipe({"-n", "2", "-c", "-"}, {"2,5 4\n"});
    ASSERT_FALSE(bad.stuck);
    EXPECT_EQ(bad.result.exitCode, 1);
    EXPECT_EQ(bad.result.err,
              "tarvex-solve: The column file on standard input holds text that is not a number at "
              "element 1 (line 1): \",5\" in the word \"2,5\"; the decimal separator is the point.\n");
    EXPECT_EQ(TempFolder::Read("solution.dat"), "previous");
    // Both inputs cannot come from the one stream.
    const ChildResult both = RunChild({TARVEX_SOLVE, "-m", "-", "-c", "-"});
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_EQ(both.err.substr(0, both.err.find('\n')),
              "tarvex-solve: standard input (\"-\") can be the matrix or the column, not both");
    EXPECT_EQ(TempFolder::Read("solution.dat"), "previous");
}

// A named pipe is read as it fills, and its writer may keep it open.
TEST(StandardStreams, FifoHeldOpenEndsTheRun)
{
    TempFolder folder;
    TempFolder::Write("s.dat", "2 4");
    ASSERT_EQ(::mkfifo("m.fifo", 0600), 0);
    std::vector<std::string> command{TARVEX_SOLVE, "-n", "2", "-m", "m.fifo"};
    const pid_t child = StartChild(command);
    const int writer = ::open("m.fifo", O_WRONLY);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(::write(writer, "2 0 0 2\n", 8), 8);
    const PipedRun run = WaitUnlessStuck(child);
    ::close(writer);
    ASSERT_FALSE(run.stuck);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_EQ(TempFolder::Read("solution.dat"), "1\r\n2\r\n");
}

} // namespace
