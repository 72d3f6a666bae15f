// RunProgressTitle: follows a run from the run's thread and gives the
// dialog's caption for it, read on the dialog's thread: "Tarvex - reading
// 42%", "Tarvex - elimination 7%", "Tarvex - discrepancy".
#pragma once

#include "run/run_observer.h"

#include <atomic>
#include <string>

namespace tarvex {

class RunProgressTitle : public RunObserver {
public:
    void OnProgress(RunStage stage, double fraction) override;

    // The caption with the stage the run is in and, where the stage measures
    // its progress, the whole percent of it done.
    std::string Title(const std::string& caption) const;

private:
    std::atomic<RunStage> m_stage{RunStage::Reading};
    std::atomic<double> m_fraction{0.0};
};

} // namespace tarvex
