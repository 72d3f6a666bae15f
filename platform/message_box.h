// Message boxes. Every box the program shows goes through ShowMessageBox,
// which shows a QMessageBox unless a handler has been installed in its place:
// a test installs one to read each box's caption, text and flags and to give
// its answer.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace tarvex {

struct MessageBoxRequest {
    QWidget* owner; // the window the box blocks while it is open; may be null
    std::string caption;
    std::string text;
    unsigned flags; // MB_ buttons, icon and modality
};

// Returns the button pressed: IDOK, IDCANCEL, IDYES, IDNO, ...
using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Installs handler in place of the real boxes (an empty handler restores
// them) and returns the handler installed before.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Shows a modal box with the text, the caption, the buttons and icon the flags
// ask for, and returns the button pressed. A system-modal box stays on top of
// every window.
int ShowMessageBox(QWidget* owner, const std::string& text, const std::string& caption, unsigned flags);

} // namespace tarvex
