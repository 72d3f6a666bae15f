#include "run/reading_at_once.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace tarvex {

namespace {

// What the two reads tell, kept for the calling thread. Every change is
// made under the mutex, and the calling thread looks at the state under it
// before it sleeps, so no notification falls between its look and its
// sleep.
class Relay : public RunObserver {
public:
    void OnProgress(RunStage stage, double fraction) override
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_progress.emplace(stage, fraction);
        }
        m_changed.notify_one();
    }

    void OnWriterWait(bool waiting, const std::string& notice) override
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_waits.emplace_back(waiting, notice);
        }
        m_changed.notify_one();
    }

    // Called by each read as it ends, with what it threw.
    void Ended(std::exception_ptr failure)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            --m_running;
            if (failure && !m_failure)
                m_failure = std::move(failure);
        }
        m_changed.notify_one();
    }

    // On the calling thread: passes everything on until both reads have
    // ended; returns what the first one to fail threw.
    std::exception_ptr PassOn(RunObserver* observer)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_running == 0 || m_progress || !m_waits.empty(); });
            std::deque<std::pair<bool, std::string>> waits;
            waits.swap(m_waits);
            const std::optional<std::pair<RunStage, double>> progress = std::exchange(m_progress, std::nullopt);
            const bool ended = m_running == 0;
            lock.unlock();
            if (observer) {
                for (const auto& [waiting, notice] : waits)
                    observer->OnWriterWait(waiting, notice);
                if (progress)
                    observer->OnProgress(progress->first, progress->second);
            }
            lock.lock();
            if (ended && m_waits.empty() && !m_progress)
                return m_failure;
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_running = 2;
    std::optional<std::pair<RunStage, double>> m_progress;
    std::deque<std::pair<bool, std::string>> m_waits;
    std::exception_ptr m_failure;
};

} // namespace

void ReadAtOnce(const std::function<void(RunObserver*)>& first, const std::function<void(RunObserver*)>& second,
                RunObserver* observer)
{
    Relay relay;
    const auto run = [&relay](const std::function<void(RunObserver*)>& read) {
        std::exception_ptr failure;
        try {
            read(&relay);
        } catch (...) {
            failure = std::current_exception();
        }
        relay.Ended(std::move(failure));
    };
    std::thread firstThread;
    std::thread secondThread;
    try {
        firstThread = std::thread(run, std::cref(first));
    } catch (const std::system_error&) {
        first(observer);
        second(observer);
        return;
    }
    try {
        secondThread = std::thread(run, std::cref(second));
    } catch (const std::system_error&) {
        // The second read here, then, while the first goes on.
        run(second);
    }
    const std::exception_ptr failure = relay.PassOn(observer);
    firstThread.join();
    if (secondThread.joinable())
        secondThread.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tarvex
