// tarvex-solve told to stop (SIGINT, SIGTERM) while it writes the solution:
// no temporary file is left behind, the previous solution file is intact,
// and the process ends by the signal, which the shell shows as 130 or 143.
#include "child_process.h"
#include "run/interrupt_handlers.h"
#include "run/run_computation.h"
#include "temp_folder.h"
#include "tests/support/caught_signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Names = std::vector<std::string>;

// Raises a signal once every value is in the writer, before the solution
// replaces the previous one: the moment a stop costs the most.
struct SignalWhileWriting : tarvex::RunObserver {
    int signal;
    explicit SignalWhileWriting(int s) : signal(s) {}
    void OnProgress(tarvex::RunStage stage, double fraction) override
    {
        if (stage == tarvex::RunStage::Writing && fraction == 1.0)
            std::raise(signal);
    }
};

struct InterruptCase {
    const char* name;
    int signal;
    bool ignored; // the signal is ignored when the process starts (nohup)
};

const InterruptCase kInterruptCases[] = {
    {"Interrupt", SIGINT, false},
    {"Terminate", SIGTERM, false},
    {"HangUp", SIGHUP, false},
    {"IgnoredInterrupt", SIGINT, true},
};

TEST(Interrupt, WhileWritingLeavesThePreviousSolution)
{
    for (const InterruptCase& c : kInterruptCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TempFolder::Write("m.dat", "4 1 2\n1 5 1\n2 1 6\n");
        TempFolder::Write("s.dat", "1\n2\n3\n");
        TempFolder::Write("solution.dat", "previous");
        const pid_t child = ::fork();
        if (child == 0) {
            if (c.ignored)
                std::signal(c.signal, SIG_IGN);
            tarvex::InstallInterruptHandlers();
            SignalWhileWriting observer(c.signal);
            tarvex::RunComputation("m.dat", "s.dat", "solution.dat", 3, &observer);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_EQ(folder.Entries(), (Names{"m.dat", "s.dat", "solution.dat"}));
        if (c.ignored) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(TempFolder::Read("solution.dat"),
                      "-0.0638297872340425\r\n0.319148936170213\r\n0.468085106382979\r\n");
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
            EXPECT_EQ(TempFolder::Read("solution.dat"), "previous");
        }
    }
}

// tarvex-solve itself installs the handlers: stopped while it waits for its
// input (a named pipe no one writes), it ends by the signal, creating
// nothing; through a shell the status is the conventional one.
TEST(Interrupt, TarvexSolveHandlesTheSignals)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        TempFolder folder;
        ASSERT_EQ(::mkfifo("m.dat", 0600), 0);
        TempFolder::Write("s.dat", "1 2 3");
        const pid_t child = StartChild({TARVEX_SOLVE});
        const unsigned long long wanted = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) | (1ull << (SIGHUP - 1));
        for (int i = 0; i < 500 && (CaughtSignals(child) & wanted) != wanted; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(CaughtSignals(child) & wanted, wanted);
        ::kill(child, signal);
        const ChildResult r = WaitForChild(child);
        EXPECT_EQ(r.signal, signal);
        EXPECT_EQ(folder.Entries(), (Names{"m.dat", "s.dat"}));
    }
    TempFolder folder;
    ASSERT_EQ(::mkfifo("m.dat", 0600), 0);
    TempFolder::Write("s.dat", "1 2 3");
    const std::string script = "'" TARVEX_SOLVE "' & sleep 0.3; kill -TERM $!; wait $!; echo $? >status.txt";
    ASSERT_EQ(std::system(script.c_str()), 0);
    EXPECT_EQ(TempFolder::Read("status.txt"), "143\n");
}

} // namespace
