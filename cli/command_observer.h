// CommandObserver: what tarvex-solve (or the program that runs its command)
// shows while a run goes on: the progress
// line on a terminal, and notices (a named pipe that waits for its writer)
// as lines of their own on standard error, whatever standard error is.
#pragma once

#include "cli/progress_display.h"
#include "run/run_observer.h"

#include <cstdio>
#include <memory>
#include <string>

namespace tarvex {

class CommandObserver : public RunObserver {
public:
    // Notices go to err; the progress line, when progressTerminal is not
    // negative, to that terminal (standard error itself). Each starts with
    // the program's name.
    CommandObserver(std::FILE* err, int progressTerminal, const std::string& program = "tarvex-solve");

    void OnProgress(RunStage stage, double fraction) override;
    // A wait is told once, when it has lasted a second; its end is not.
    void OnWriterWait(bool waiting, const std::string& notice) override;

private:
    std::FILE* m_err;
    std::string m_program;
    std::unique_ptr<ProgressDisplay> m_progress;
};

} // namespace tarvex
