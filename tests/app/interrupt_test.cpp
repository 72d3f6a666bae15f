// The dialog program handles the stop signals as tarvex-solve does, so that a
// kill while it writes a solution leaves no temporary file behind.
#include "tests/support/caught_signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(Interrupt, TheDialogProgramHandlesTheStopSignals)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(TARVEX_BINARY, TARVEX_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const unsigned long long wanted = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) | (1ull << (SIGHUP - 1));
    for (int i = 0; i < 1000 && (CaughtSignals(child) & wanted) != wanted; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(CaughtSignals(child) & wanted, wanted);
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

} // namespace
