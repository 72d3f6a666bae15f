#include "cli/progress_display.h"

#include "run/interrupted_calls.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <utility>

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

// "12 s", "3 min 05 s", "2 h 07 min": two units at most, rounded up so that
// the estimate does not reach 0 before the stage ends.
std::string Duration(double seconds)
{
    const long long whole = static_cast<long long>(std::ceil(std::max(seconds, 1.0)));
    auto twoDigits = [](long long v) {
        std::string digits = std::to_string(v);
        if (digits.size() < 2)
            digits.insert(digits.begin(), '0');
        return digits;
    };
    if (whole < 60)
        return std::to_string(whole) + " s";
    if (whole < 3600)
        return std::to_string(whole / 60) + " min " + twoDigits(whole % 60) + " s";
    const long long minutes = (whole + 59) / 60;
    return std::to_string(minutes / 60) + " h " + twoDigits(minutes % 60) + " min";
}

void WriteAll(int file, const std::string& text)
{
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = RetryOnInterrupt([&] { return ::write(file, p, left); });
        if (written <= 0)
            return; // a progress line is not worth an error
        p += written;
        left -= static_cast<std::size_t>(written);
    }
}

} // namespace

ProgressDisplay::ProgressDisplay(int terminal, std::chrono::milliseconds delay, std::chrono::milliseconds interval,
                                 std::string program)
    : m_terminal(terminal), m_program(std::move(program)), m_delay(delay), m_interval(interval), m_thread([this] {
          Show();
      })
{
}

ProgressDisplay::~ProgressDisplay() { Stop(); }

std::string ProgressText(RunStage stage, double fraction, std::chrono::duration<double> inStage)
{
    std::string text = StageName(stage);
    if (!(fraction >= 0))
        return text + "...";
    fraction = std::min(fraction, 1.0);
    text += ' ';
    text += std::to_string(static_cast<int>(fraction * 100));
    text += '%';
    if (inStage >= kTimeLeftAfter && fraction > 0 && fraction < 1) {
        text += ", about ";
        text += Duration(inStage.count() * (1 - fraction) / fraction);
        text += " left";
    }
    return text;
}

void ProgressDisplay::OnProgress(RunStage stage, double fraction)
{
    if (m_stage.exchange(static_cast<int>(stage), std::memory_order_relaxed) != static_cast<int>(stage))
        m_stageStart.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    m_fraction.store(fraction, std::memory_order_relaxed);
}

void ProgressDisplay::ShowLine(const std::string& text)
{
    // Under the mutex that the display thread draws under.
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::string line;
    if (m_drawn > 0) {
        line.assign(m_drawn + 2, ' ');
        line.front() = line.back() = '\r';
    }
    line += text;
    WriteAll(m_terminal, line);
    m_drawn = 0;
    m_shown.clear();
}

void ProgressDisplay::Stop()
{
    // Set under the mutex that the display thread holds while it looks at
    // it, so the notification cannot come between its look and its sleep.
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
    const std::chrono::steady_clock::time_point stageStart{std::chrono::steady_clock::duration(m_stageStart.load())};
    std::string line = "\r" + m_program + ": ";
    line += ProgressText(static_cast<RunStage>(m_stage.load()), m_fraction.load(),
                         std::chrono::steady_clock::now() - stageStart);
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
