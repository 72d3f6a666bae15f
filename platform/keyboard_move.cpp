/*
 * Lets the arrow keys move a window while a nested event loop holds the caller. An
 * application-wide event filter sees events before their targets do, moves the window at once on
 * each arrow press and quits the loop when the move ends. Enter or a mouse press keeps the
 * position reached; Escape restores the starting one.
 */
#include "platform/keyboard_move.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace tarvex {

namespace {

class KeyboardMove : public QObject {
public:
    explicit KeyboardMove(QWidget& window) : m_window(&window), m_start(window.pos()) {}

    void Run()
    {
        QApplication::setOverrideCursor(Qt::SizeAllCursor);
        qApp->installEventFilter(this);
        m_loop.exec();
        qApp->removeEventFilter(this);
        QApplication::restoreOverrideCursor();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window can be destroyed while the loop runs; the QPointer is then null, and the next
        // filtered event ends the loop.
        if (!m_window) {
            m_loop.quit();
            return false;
        }
        switch (event->type()) {
        case QEvent::KeyPress: Key(*static_cast<QKeyEvent*>(event)); return true;
        // Swallowed along with the presses, so that no shortcut or control acts on a key during
        // the move.
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut: return true;
        case QEvent::MouseButtonPress:
            m_loop.quit(); // the window stays where it is now
            return true;
        case QEvent::WindowDeactivate:
        case QEvent::Hide:
            // The filter also sees other widgets being hidden or deactivated, which must not end
            // the move.
            if (watched == m_window)
                m_loop.quit();
            return false;
        default: return false;
        }
    }

private:
    void Key(const QKeyEvent& key)
    {
        QPoint step;
        switch (key.key()) {
        case Qt::Key_Left: step = {-kKeyboardMoveStep, 0}; break;
        case Qt::Key_Right: step = {kKeyboardMoveStep, 0}; break;
        case Qt::Key_Up: step = {0, -kKeyboardMoveStep}; break;
        case Qt::Key_Down: step = {0, kKeyboardMoveStep}; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: m_loop.quit(); return;
        case Qt::Key_Escape:
            m_window->move(m_start);
            m_loop.quit();
            return;
        default: return;
        }
        m_window->move(m_window->pos() + step);
    }

    QPointer<QWidget> m_window;
    QPoint m_start;
    QEventLoop m_loop;
};

} // namespace

void MoveWindowByKeyboard(QWidget& window)
{
    KeyboardMove move(window);
    move.Run();
}

} // namespace tarvex
