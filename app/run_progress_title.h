// RunProgressTitle: follows a run from the run's thread and gives the
// dialog's caption for it, read on the dialog's thread: "Tarvex - reading
// 42%", "Tarvex - elimination 7%", "Tarvex - discrepancy", or what the run
// waits for while a named pipe has no writer ("Tarvex - waiting for a
// writer on the named pipe ...").
#pragma once

#include "run/run_observer.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace tarvex {

class RunProgressTitle : public RunObserver {
public:
    void OnProgress(RunStage stage, double fraction) override;
    void OnWriterWait(bool waiting, const std::string& notice) override;

    // The caption with what the run waits for, while it waits for a writer;
    // else with the stage the run is in and, where the stage measures its
    // progress, the whole percent of it done.
    std::string Title(const std::string& caption) const;

private:
    std::atomic<RunStage> m_stage{RunStage::Reading};
    std::atomic<double> m_fraction{0.0};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_waits; // the notices of the pipes waited for, latest last
};

} // namespace tarvex
