// RunObserver: what a front end implements to follow a long run.
#pragma once

#include <string>

namespace tarvex {

// The stages of a run, in the order it passes them.
enum class RunStage { Reading, Elimination, Writing, Discrepancy };

class RunObserver {
public:
    virtual ~RunObserver() = default;
    // Called on the run's own thread when a stage begins and as it advances.
    // fraction runs from 0 to 1 within the stage, or is negative for a stage
    // that gives no measure of its progress.
    virtual void OnProgress(RunStage stage, double fraction) = 0;
    // Called on the run's own thread when an input file is a named pipe
    // that no program has written to for a second (waiting true), and again
    // once its bytes, or the close of a writer that wrote none, have come
    // (waiting false). notice tells the user what the run waits for, as
    // "waiting for a writer on the named pipe "m.dat" in the folder "/tmp"
    // (the matrix file)".
    virtual void OnWriterWait(bool waiting, const std::string& notice)
    {
        static_cast<void>(waiting);
        static_cast<void>(notice);
    }
};

// Tells observer, when there is one, how far the run got.
inline void ReportProgress(RunObserver* observer, RunStage stage, double fraction)
{
    if (observer)
        observer->OnProgress(stage, fraction);
}

} // namespace tarvex
