// Input files that are named pipes, as a front end's run meets them: opened
// without waiting for their writers, a wait for one told to the observer.
// Every writer here is a thread that ends by itself; a run that would wait
// for ever is ended by the writer closing its pipe.
#include "run/run_computation.h"

#include "pipe_writer.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

using Clock = std::chrono::steady_clock;

class WaitRecorder : public tarvex::RunObserver {
public:
    void OnProgress(tarvex::RunStage, double) override {}
    void OnWriterWait(bool waiting, const std::string& notice) override
    {
        waits.emplace_back(waiting, notice);
        onRunThread = onRunThread && std::this_thread::get_id() == runThread;
        if (waiting)
            toldAfter = Clock::now() - start;
    }
    std::vector<std::pair<bool, std::string>> waits;
    std::thread::id runThread = std::this_thread::get_id();
    bool onRunThread = true;
    Clock::time_point start = Clock::now();
    Clock::duration toldAfter{};
};

TEST(NamedPipeInput, AWaitOfASecondIsToldToTheObserverOnTheRunsThread)
{
    TempFolder folder;
    ASSERT_EQ(::mkfifo("m.fifo", 0600), 0);
    TempFolder::Write("s.dat", "2 4");
    WaitRecorder recorder;
    std::thread writer = PipeWriter("m.fifo", "2 0 0 2", std::chrono::milliseconds(1500));
    const float discrepancy = tarvex::RunComputation("m.fifo", "s.dat", "solution.dat", 2, &recorder);
    writer.join();
    EXPECT_EQ(discrepancy, 0.0f);
    EXPECT_EQ(TempFolder::Read("solution.dat"), "1\r\n2\r\n");
    const std::string notice =
        TempFolder::Here("waiting for a writer on the named pipe \"m.fifo\"{here} (the matrix file)");
    EXPECT_EQ(recorder.waits, (std::vector<std::pair<bool, std::string>>{{true, notice}, {false, notice}}));
    EXPECT_TRUE(recorder.onRunThread);
    EXPECT_GE(recorder.toldAfter, std::chrono::milliseconds(1000));
}

TEST(NamedPipeInput, AWriterWithinASecondIsNotToldOf)
{
    TempFolder folder;
    ASSERT_EQ(::mkfifo("s.fifo", 0600), 0);
    TempFolder::Write("m.dat", "2 0 0 2");
    WaitRecorder recorder;
    std::thread writer = PipeWriter("s.fifo", "2 4", std::chrono::milliseconds(100));
    tarvex::RunComputation("m.dat", "s.fifo", "solution.dat", 2, &recorder);
    writer.join();
    EXPECT_TRUE(recorder.waits.empty());
    EXPECT_EQ(TempFolder::Read("solution.dat"), "1\r\n2\r\n");
}

// A writer that opens the pipe and closes it without a byte: an empty file.
TEST(NamedPipeInput, AWriterThatWritesNothingEndsTheFile)
{
    TempFolder folder;
    ASSERT_EQ(::mkfifo("s.fifo", 0600), 0);
    TempFolder::Write("m.dat", "2 0 0 2");
    std::thread writer = PipeWriter("s.fifo", "", std::chrono::milliseconds(100));
    try {
        tarvex::RunComputation("m.dat", "s.fifo", "solution.dat", 2);
        ADD_FAILURE() << "no error";
    } catch (const tarvex::DataFileError& error) {
        EXPECT_NE(std::string(error.what()).find("ends early"), std::string::npos) << error.what();
    }
    writer.join();
}

} // namespace
