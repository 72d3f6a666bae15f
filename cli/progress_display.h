// ProgressDisplay: shows on a terminal how far a long run has come.
#pragma once

#include "run/run_observer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace tarvex {

// Records what the run reports and, from a thread of its own, shows it on one
// line of the given terminal once the run has taken longer than the delay,
// then every interval. The line is cleared when the display stops.
class ProgressDisplay : public RunObserver {
public:
    explicit ProgressDisplay(int terminal, std::chrono::milliseconds delay = std::chrono::seconds(1),
                             std::chrono::milliseconds interval = std::chrono::milliseconds(250));
    ~ProgressDisplay() override;
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    void OnProgress(RunStage stage, double fraction) override;
    // Ends the display and clears its line; called by the destructor too.
    void Stop();

private:
    void Show();
    void ShowUntilStopped();
    void Draw();

    int m_terminal;
    std::chrono::milliseconds m_delay;
    std::chrono::milliseconds m_interval;
    std::atomic<int> m_stage{static_cast<int>(RunStage::Reading)};
    std::atomic<int> m_percent{-1};
    std::size_t m_drawn = 0; // characters on the line now
    std::string m_shown;     // the text drawn last
    bool m_stopping = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};

} // namespace tarvex
