#include "cli/command_observer.h"

namespace tarvex {

CommandObserver::CommandObserver(std::FILE* err, int progressTerminal) : m_err(err)
{
    if (progressTerminal >= 0)
        m_progress = std::make_unique<ProgressDisplay>(progressTerminal);
}

void CommandObserver::OnProgress(RunStage stage, double fraction)
{
    if (m_progress)
        m_progress->OnProgress(stage, fraction);
}

void CommandObserver::OnWriterWait(bool waiting, const std::string& notice)
{
    if (!waiting)
        return;
    const std::string line = "tarvex-solve: " + notice + "\n";
    if (m_progress) {
        m_progress->ShowLine(line);
        return;
    }
    std::fputs(line.c_str(), m_err);
    std::fflush(m_err);
}

} // namespace tarvex
