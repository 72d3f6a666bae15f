#include "cli/command_observer.h"

namespace tarvex {

CommandObserver::CommandObserver(std::FILE* err, int progressTerminal, const std::string& program)
    : m_err(err), m_program(program)
{
    if (progressTerminal >= 0)
        m_progress = std::make_unique<ProgressDisplay>(progressTerminal, kProgressDelay, kProgressInterval, program);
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
    const std::string line = m_program + ": " + notice + "\n";
    if (m_progress) {
        m_progress->ShowLine(line);
        return;
    }
    std::fputs(line.c_str(), m_err);
    std::fflush(m_err);
}

} // namespace tarvex
