#include "app/run_progress_title.h"

#include <algorithm>
#include <cmath>

namespace tarvex {

namespace {

const char* StageName(RunStage stage)
{
    switch (stage) {
    case RunStage::Reading: return "reading";
    case RunStage::Elimination: return "elimination";
    case RunStage::Writing: return "writing";
    case RunStage::Discrepancy: return "discrepancy";
    }
    return "";
}

} // namespace

void RunProgressTitle::OnProgress(RunStage stage, double fraction)
{
    // Two values read apart on the other thread: at worst a caption shows a
    // new stage with the old fraction for one refresh.
    m_fraction.store(fraction, std::memory_order_relaxed);
    m_stage.store(stage, std::memory_order_relaxed);
}

void RunProgressTitle::OnWriterWait(bool waiting, const std::string& notice)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (waiting) {
        m_waits.push_back(notice);
        return;
    }
    const auto found = std::find(m_waits.begin(), m_waits.end(), notice);
    if (found != m_waits.end())
        m_waits.erase(found);
}

std::string RunProgressTitle::Title(const std::string& caption) const
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_waits.empty())
            return caption + " - " + m_waits.back();
    }
    const RunStage stage = m_stage.load(std::memory_order_relaxed);
    const double fraction = m_fraction.load(std::memory_order_relaxed);
    std::string title = caption + " - " + StageName(stage);
    if (fraction >= 0.0) {
        // Rounded down, so that 100% means the stage is done.
        const int percent = static_cast<int>(std::floor(std::min(fraction, 1.0) * 100.0));
        title += ' ';
        title += std::to_string(percent);
        title += '%';
    }
    return title;
}

} // namespace tarvex
