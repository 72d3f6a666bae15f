// The solution file under stop signals and a second writer, at each step of
// both ways of writing it (a temporary file renamed over it, or the file
// itself written in place). A signal before the first byte over the file
// ends the process at once and leaves the previous file; one after it is
// held until the file is whole, then ends the process by that signal; a
// kill (which no process can hold) before the rename leaves no temporary
// file behind. Two writers of one file written in place give one whole
// solution, whatever the moment the second comes. Each writer runs in a
// child process, stopped at its step by the writers' test hook.
#include "run/interrupt_handlers.h"
#include "run/number_writer.h"
#include "run/write_steps.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Names = std::vector<std::string>;
using tarvex::WriteStep;

// The previous content is longer than the new one: a write cut before the
// file is cut to its new length would leave its tail.
std::string Lines(int count, const char* text)
{
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += text + std::to_string(i) + "\r\n";
    return lines;
}
const std::string kPrevious = Lines(600, "previous ");

void WriteSolution(int lines)
{
    tarvex::NumberWriter writer("solution.dat");
    writer.SetPrecision(16);
    for (int i = 0; i < lines; ++i) {
        writer.Write(i + 0.5);
        writer.WriteText("\n");
    }
    writer.Close();
}

std::string Solution(int lines)
{
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += std::to_string(i) + ".5\r\n";
    return text;
}

// The start and the length of a file's text, for a failure's message.
std::string Shown(const std::string& text)
{
    return "\"" + text.substr(0, 30) + "...\" (" + std::to_string(text.size()) + " bytes)";
}

// How a child ended: its status once it has, or -1 if it still runs after
// the time given (it is then killed, so that nothing waits for ever).
int WaitFor(pid_t child, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return status;
}

void Reap(pid_t child)
{
    if (WaitFor(child, std::chrono::seconds(20)) == -1) {
        ADD_FAILURE() << "a writer did not end";
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
}

// --- A stop signal at each step -------------------------------------------

WriteStep g_stopAt;
int g_signal;

void StopAtStep(WriteStep step)
{
    if (step == g_stopAt)
        ::raise(g_signal);
}

enum class Path { Renamed, InPlace };

struct StepCase {
    const char* name;
    Path path;
    WriteStep step;
    int signal;
    bool whole; // the new solution is written (held until whole), or the previous file stays
};

// clang-format off
const StepCase kStepCases[] = {
    {"TemporaryCreated",      Path::Renamed, WriteStep::TemporaryCreated, SIGTERM, false},
    {"TemporaryWritten",      Path::Renamed, WriteStep::TemporaryWritten, SIGINT,  false},
    {"TemporarySynced",       Path::Renamed, WriteStep::TemporarySynced,  SIGHUP,  false},
    {"TemporaryNamed",        Path::Renamed, WriteStep::TemporaryNamed,   SIGTERM, true},
    {"Renamed",               Path::Renamed, WriteStep::Renamed,          SIGINT,  true},
    {"InPlaceLocked",         Path::InPlace, WriteStep::Locked,           SIGTERM, false},
    {"InPlaceReserved",       Path::InPlace, WriteStep::Reserved,         SIGINT,  false},
    {"InPlaceWritten",        Path::InPlace, WriteStep::Written,          SIGTERM, true},
    {"InPlaceTruncated",      Path::InPlace, WriteStep::Truncated,        SIGINT,  true},
    {"InPlaceSynced",         Path::InPlace, WriteStep::Synced,           SIGHUP,  true},
};

// A kill is never held: before the rename, the unnamed temporary file dies
// with the process.
const StepCase kKillCases[] = {
    {"KilledWhenCreated", Path::Renamed, WriteStep::TemporaryCreated, SIGKILL, false},
    {"KilledWhenWritten", Path::Renamed, WriteStep::TemporaryWritten, SIGKILL, false},
    {"KilledWhenSynced",  Path::Renamed, WriteStep::TemporarySynced,  SIGKILL, false},
};
// clang-format on

void StopEachAtItsStep(std::span<const StepCase> cases)
{
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TempFolder::Write("solution.dat", kPrevious);
        // A second name makes the writer write in place.
        if (c.path == Path::InPlace)
            ASSERT_EQ(::link("solution.dat", "other.dat"), 0);
        const Names before = folder.Entries();
        const pid_t child = ::fork();
        if (child == 0) {
            tarvex::InstallInterruptHandlers();
            g_stopAt = c.step;
            g_signal = c.signal;
            tarvex::SetWriteStepHook(StopAtStep);
            WriteSolution(3);
            ::_exit(0);
        }
        const int status = WaitFor(child, std::chrono::seconds(20));
        if (status == -1) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
        const std::string expected = c.whole ? Solution(3) : kPrevious;
        EXPECT_TRUE(TempFolder::Read("solution.dat") == expected) << Shown(TempFolder::Read("solution.dat"));
        if (c.path == Path::InPlace) {
            EXPECT_TRUE(TempFolder::Read("other.dat") == expected);
        }
        EXPECT_EQ(folder.Entries(), before) << "a temporary file was left";
    }
}

TEST(WriteSteps, AStopSignalAtEachStepLeavesAWholeFile) { StopEachAtItsStep(kStepCases); }

// Where the file system makes unnamed files (O_TMPFILE).
bool MakesUnnamedFiles()
{
    const int file = ::open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (file >= 0)
        ::close(file);
    return file >= 0;
}

TEST(WriteSteps, AKillBeforeTheRenameLeavesNothingBehind)
{
    TempFolder folder;
    if (!MakesUnnamedFiles())
        GTEST_SKIP() << "the file system of " << folder.Path() << " has no unnamed files (O_TMPFILE)";
    StopEachAtItsStep(kKillCases);
}

// --- Two writers of one file written in place ------------------------------

int g_reached = -1; // told when the writer has written every byte
int g_resume = -1;  // read before it goes on

void PauseWhenWritten(WriteStep step)
{
    if (step != WriteStep::Written)
        return;
    char byte = 1;
    (void)!::write(g_reached, &byte, 1);
    // Goes on when told, or when the test has gone.
    (void)!::read(g_resume, &byte, 1);
}

// The first writer, paused with every byte of its longer solution written
// and the file not yet cut to its length: the moment where a second writer's
// whole write and cut, followed by the first one's cut, would leave a mix.
struct PausedWriter {
    pid_t pid = -1;
    int resume = -1;

    PausedWriter()
    {
        int reached[2], resumePipe[2];
        if (::pipe(reached) != 0 || ::pipe(resumePipe) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::close(reached[0]);
            ::close(resumePipe[1]);
            g_reached = reached[1];
            g_resume = resumePipe[0];
            tarvex::SetWriteStepHook(PauseWhenWritten);
            WriteSolution(2000);
            ::_exit(0);
        }
        ::close(reached[1]);
        ::close(resumePipe[0]);
        resume = resumePipe[1];
        pollfd wait{reached[0], POLLIN, 0};
        char byte;
        if (::poll(&wait, 1, 20000) != 1 || ::read(reached[0], &byte, 1) != 1)
            ADD_FAILURE() << "the first writer did not reach its write";
        ::close(reached[0]);
    }
    // A byte, not the end of the pipe: a child forked since holds its end too.
    void Resume()
    {
        const char byte = 1;
        if (resume >= 0)
            (void)!::write(resume, &byte, 1);
        if (resume >= 0)
            ::close(resume);
        resume = -1;
    }
    ~PausedWriter()
    {
        Resume();
        if (pid > 0)
            Reap(pid);
    }
};

pid_t StartSecondWriter()
{
    const pid_t child = ::fork();
    if (child == 0) {
        tarvex::InstallInterruptHandlers();
        WriteSolution(3);
        ::_exit(0);
    }
    return child;
}

TEST(ConcurrentWriters, TheSecondWaitsForTheFirstsWholeFile)
{
    TempFolder folder;
    TempFolder::Write("solution.dat", kPrevious);
    ASSERT_EQ(::link("solution.dat", "other.dat"), 0);
    {
        PausedWriter first;
        ASSERT_GT(first.pid, 0);
        const pid_t second = StartSecondWriter();
        // The lock holds the second writer for as long as the first one is
        // paused; a writer without it would be done in a few milliseconds.
        const int early = WaitFor(second, std::chrono::milliseconds(300));
        EXPECT_EQ(early, -1) << "the second writer wrote while the first one held the file";
        first.Resume();
        const int status = early != -1 ? early : WaitFor(second, std::chrono::seconds(20));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        if (status == -1) {
            ::kill(second, SIGKILL);
            ::waitpid(second, nullptr, 0);
        }
    }
    EXPECT_TRUE(TempFolder::Read("solution.dat") == Solution(3)) << Shown(TempFolder::Read("solution.dat"));
    EXPECT_TRUE(TempFolder::Read("other.dat") == Solution(3));
}

// A writer waiting for the lock has written nothing: a stop signal ends it
// at once, and the first writer's solution stays whole.
TEST(ConcurrentWriters, AStopWhileWaitingEndsTheWaiterAtOnce)
{
    TempFolder folder;
    TempFolder::Write("solution.dat", kPrevious);
    ASSERT_EQ(::link("solution.dat", "other.dat"), 0);
    {
        PausedWriter first;
        ASSERT_GT(first.pid, 0);
        const pid_t second = StartSecondWriter();
        EXPECT_EQ(WaitFor(second, std::chrono::milliseconds(100)), -1);
        ::kill(second, SIGTERM);
        const int status = WaitFor(second, std::chrono::seconds(5));
        EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        if (status == -1) {
            ::kill(second, SIGKILL);
            ::waitpid(second, nullptr, 0);
        }
    }
    EXPECT_TRUE(TempFolder::Read("solution.dat") == Solution(2000)) << Shown(TempFolder::Read("solution.dat"));
    EXPECT_TRUE(TempFolder::Read("other.dat") == Solution(2000));
}

} // namespace
