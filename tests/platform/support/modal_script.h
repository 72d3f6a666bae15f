// Drives modal dialogs from a test: the script runs inside the dialog's own
// modal loop once its window is shown and active, and whatever is still open
// afterwards is closed, so that a failed expectation never leaves a test
// hanging in a loop.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tarvex {
class CDialog;
}

namespace tarvex::test {

// Runs dialog.DoModal() with the script and returns its result.
int RunModal(CDialog& dialog, const std::function<void()>& script);

enum class WindowKind { Dialog, Menu };

// Runs the script as soon as the next modal loop of that kind (a dialog or a
// popup menu) has its window up, with that window; used before the action
// that opens it.
void WhenNextWindowOpens(std::function<void(QWidget& window)> script, WindowKind kind = WindowKind::Dialog);

// Waits (up to five seconds) until the keyboard focus is in the window:
// activation reaches a window through the event queue, after it opens or
// after a popup or box above it closes, and on a busy machine that takes a
// while. False if it never does.
bool WaitForFocusIn(QWidget& window);

// Presses a key (with modifiers) where the keyboard focus is now.
void PressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Types the text where the keyboard focus is now.
void TypeText(const QString& text);

// The control id of the widget with the keyboard focus, or 0.
int FocusedControlId();

} // namespace tarvex::test
