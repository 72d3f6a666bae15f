// RunObserver: what a front end implements to follow a long run.
#pragma once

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
};

// Tells observer, when there is one, how far the run got.
inline void ReportProgress(RunObserver* observer, RunStage stage, double fraction)
{
    if (observer)
        observer->OnProgress(stage, fraction);
}

} // namespace tarvex
