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

// The text of the progress line: the stage, its percentage when it gives one
// and, once the stage has run for kTimeLeftAfter, an estimate of the time
// it has left ("elimination 42%, about 1 min 10 s left"). The stages that
// report fractions report them in proportion to their work, so the time
// left is the time so far scaled by what remains.
std::string ProgressText(RunStage stage, double fraction, std::chrono::duration<double> inStage);
inline constexpr std::chrono::seconds kTimeLeftAfter{5};

// How long a run goes before its progress is shown, and how often it is
// shown again then.
inline constexpr std::chrono::milliseconds kProgressDelay{1000};
inline constexpr std::chrono::milliseconds kProgressInterval{250};

// Records what the run reports and, from a thread of its own, shows it on one
// line of the given terminal once the run has taken longer than the delay,
// then every interval. The line is cleared when the display stops.
// The line starts with the program's name ("tarvex-solve: elimination 42%").
class ProgressDisplay : public RunObserver {
public:
    explicit ProgressDisplay(int terminal, std::chrono::milliseconds delay = kProgressDelay,
                             std::chrono::milliseconds interval = kProgressInterval,
                             std::string program = "tarvex-solve");
    ~ProgressDisplay() override;
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    void OnProgress(RunStage stage, double fraction) override;
    // Writes text (whole lines) on the terminal in place of the progress
    // line, which is drawn again below it.
    void ShowLine(const std::string& text);
    // Ends the display and clears its line; called by the destructor too.
    void Stop();

private:
    void Show();
    void ShowUntilStopped();
    void Draw();

    int m_terminal;
    std::string m_program;
    std::chrono::milliseconds m_delay;
    std::chrono::milliseconds m_interval;
    std::atomic<int> m_stage{static_cast<int>(RunStage::Reading)};
    std::atomic<double> m_fraction{-1.0};
    // When the stage reported last began, in steady-clock ticks.
    std::atomic<std::chrono::steady_clock::rep> m_stageStart{std::chrono::steady_clock::now().time_since_epoch().count()};
    std::size_t m_drawn = 0; // characters on the line now
    std::string m_shown;     // the text drawn last
    bool m_stopping = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};

} // namespace tarvex
