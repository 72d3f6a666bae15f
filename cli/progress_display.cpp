#include "cli/progress_display.h"

#include <new>
#include <string>

#include <unistd.h>

namespace tarvex {

namespace {

const char* StageName(RunStage stage)
{
    switch (stage) {
    case RunStage::Reading:
        return "reading";
    case RunStage::Elimination:
        return "elimination";
    case RunStage::Writing:
        return "writing";
    case RunStage::Discrepancy:
        return "discrepancy";
    }
    return "";
}

void WriteAll(int file, const std::string& text)
{
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(file, p, left);
        if (written <= 0)
            return; // a progress line is not worth an error
        p += written;
        left -= static_cast<std::size_t>(written);
    }
}

} // namespace

ProgressDisplay::ProgressDisplay(int terminal, std::chrono::milliseconds delay, std::chrono::milliseconds interval)
    : m_terminal(terminal), m_delay(delay), m_interval(interval), m_thread([this] { Show(); })
{
}

ProgressDisplay::~ProgressDisplay() { Stop(); }

void ProgressDisplay::OnProgress(RunStage stage, double fraction)
{
    m_stage.store(static_cast<int>(stage), std::memory_order_relaxed);
    m_percent.store(fraction < 0 ? -1 : static_cast<int>(fraction * 100), std::memory_order_relaxed);
}

void ProgressDisplay::Stop()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void ProgressDisplay::Show()
{
    // Memory running out here must not end the process, as an exception
    // leaving a thread would: the display just stops.
    try {
        ShowUntilStopped();
    } catch (const std::bad_alloc&) {
    }
}

void ProgressDisplay::ShowUntilStopped()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_wake.wait_for(lock, m_delay, [this] { return m_stopping; }))
        return;
    do
        Draw();
    while (!m_wake.wait_for(lock, m_interval, [this] { return m_stopping; }));
    // Clear the line for what the command prints next.
    std::string blank(m_drawn + 2, ' ');
    blank.front() = blank.back() = '\r';
    WriteAll(m_terminal, blank);
}

void ProgressDisplay::Draw()
{
    std::string line = "\rtarvex-solve: ";
    line.append(StageName(static_cast<RunStage>(m_stage.load())));
    const int percent = m_percent.load();
    if (percent < 0) {
        line.append("...");
    } else {
        line.push_back(' ');
        line.append(std::to_string(percent));
        line.push_back('%');
    }
    if (line == m_shown)
        return;
    m_shown = line;
    const std::size_t length = line.size() - 1;
    if (length < m_drawn)
        line.append(m_drawn - length, ' ');
    WriteAll(m_terminal, line);
    m_drawn = length > m_drawn ? length : m_drawn;
}

} // namespace tarvex
