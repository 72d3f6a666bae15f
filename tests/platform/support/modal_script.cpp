/*
 * Lets a test act while a modal loop blocks its thread. RunModal and WhenNextWindowOpens start
 * timers that fire inside the loop, wait until the new window has the focus and then call the
 * script, which uses PressKey and TypeText on whatever has the keyboard. Afterwards they close
 * what the script left open, so that the blocked call returns.
 */
#include "modal_script.h"

#include "platform/dialog.h"
#include "platform/window_constants.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <memory>

#include <gtest/gtest.h>

namespace tarvex::test {

namespace {

// The window the next opened loop shows: a popup menu, or a modal dialog
// other than the one that was on top when the wait began.
QWidget* NewTopWindow(QWidget* before, WindowKind kind)
{
    if (kind == WindowKind::Menu)
        return QApplication::activePopupWidget();
    // While a popup is up, no dialog counts as the new top window.
    if (QApplication::activePopupWidget())
        return nullptr;
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal != before && modal->isVisible() ? modal : nullptr;
}

void CloseEverythingOpen()
{
    // Closes one window per pass, topmost first. The bound ends the loop even if a window refuses
    // to close.
    for (int guard = 0; guard < 16; ++guard) {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        } else if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            modal->done(IDCANCEL);
        } else {
            return;
        }
        QCoreApplication::processEvents();
    }
}

} // namespace

int RunModal(CDialog& dialog, const std::function<void()>& script)
{
    // Queued before DoModal because that call blocks; the timer fires once the dialog's loop
    // handles events.
    QTimer::singleShot(0, [&dialog, &script] {
        QDialog* window = dialog.GetSafeHwnd();
        if (!window) {
            ADD_FAILURE() << "the dialog has no window";
            return;
        }
        if (!QTest::qWaitForWindowActive(window) || !WaitForFocusIn(*window))
            ADD_FAILURE() << "the dialog's window did not become active";
        script();
        // The script may already have ended the dialog, in which case there may be no window left
        // to ask.
        if (dialog.GetSafeHwnd() && dialog.GetSafeHwnd()->isVisible())
            CloseEverythingOpen();
    });
    return dialog.DoModal();
}

void WhenNextWindowOpens(std::function<void(QWidget& window)> script, WindowKind kind)
{
    QWidget* before = QApplication::activeModalWidget();
    auto* timer = new QTimer;
    // Held through a pointer because the lambda is not mutable and could not change a counter
    // captured by value.
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, before, kind, waited, script = std::move(script)] {
        QWidget* window = NewTopWindow(before, kind);
        if (!window) {
            if (++*waited > 500) { // five seconds
                timer->deleteLater();
                ADD_FAILURE() << "no window opened";
            }
            return;
        }
        // Stopped before the waits and the script, which can run nested event loops; a further
        // tick there would run the script a second time.
        timer->stop();
        timer->deleteLater();
        // Menus skip this wait; only a dialog is expected to become the active window.
        if (kind == WindowKind::Dialog && (!QTest::qWaitForWindowActive(window) || !WaitForFocusIn(*window)))
            ADD_FAILURE() << "the new window did not become active";
        script(*window);
        // Whatever the script left open ends now.
        if (QWidget* still = NewTopWindow(before, kind); still == window) {
            // Reached only if the window is still on top, so one that the script has closed is not
            // touched.
            if (auto* dialog = qobject_cast<QDialog*>(window))
                dialog->done(IDCANCEL);
            else
                window->close();
        }
    });
    timer->start(10);
}

bool WaitForFocusIn(QWidget& window)
{
    return QTest::qWaitFor([&window] {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus->window() == &window;
    });
}

void PressKey(int key, Qt::KeyboardModifiers modifiers)
{
    // An open popup receives keys ahead of the focus widget, so it is asked first; the active
    // window is the last resort.
    QWidget* target = QApplication::activePopupWidget();
    if (!target)
        target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    // A failure here leaves only PressKey; the calling script goes on.
    ASSERT_NE(target, nullptr) << "no window has the keyboard focus";
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

void TypeText(const QString& text)
{
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "no widget has the keyboard focus";
    QTest::keyClicks(target, text);
}

int FocusedControlId()
{
    QWidget* focus = QApplication::focusWidget();
    // A widget without the property also gives 0, as an invalid QVariant converts to 0.
    return focus ? focus->property("controlId").toInt() : 0;
}

} // namespace tarvex::test
