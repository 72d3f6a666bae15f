#include "platform/background_work.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <atomic>
#include <exception>
#include <system_error>
#include <thread>

namespace tarvex {

namespace {

// Set and read on the user-interface thread only.
bool g_inBackgroundWork = false;

// What the user does to a window, as opposed to what the window system
// tells it (exposures, moves, activation, the window manager's pings).
bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    // The caption's close button and the window manager's Close.
    case QEvent::Close: return true;
    default: return false;
    }
}

// Installed on the application, it sees every event of the user-interface
// thread before its receiver does, and swallows the user's input.
class InputDropper : public QObject {
public:
    InputDropper() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputDropper() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!IsUserInput(event->type()))
            return false;
        event->ignore(); // a close request refused, a drag not taken
        return true;
    }
};

} // namespace

void RunInBackground(const std::function<void()>& work, const std::function<void()>& refresh,
                     std::chrono::milliseconds interval)
{
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    QObject* const application = QCoreApplication::instance();
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            done.store(true, std::memory_order_release);
            // Wakes the loop below if it waits for events. Posted after done
            // is set, it is seen by a wait that begins later too, so the
            // loop cannot miss the end.
            QMetaObject::invokeMethod(
                application, [] {}, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        work(); // no thread to be had: the plain call, the windows wait
        return;
    }

    {
        struct Busy {
            Busy() { g_inBackgroundWork = true; }
            ~Busy() { g_inBackgroundWork = false; }
        } busy;
        InputDropper dropper;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, refresh);
        timer.start(interval);
        refresh();
        while (!done.load(std::memory_order_acquire))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

bool InBackgroundWork() { return g_inBackgroundWork; }

} // namespace tarvex
