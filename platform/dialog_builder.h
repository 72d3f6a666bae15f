// Builds a dialog template's controls as Qt widgets in a window: positions
// and sizes from dialog units, creation in template order (so that Qt's focus
// chain is the tab order), and the look and input of each kind of control.
#pragma once

#include "platform/dialog_template.h"

#include <QFont>

#include <vector>

class QWidget;

namespace tarvex {

class DialogUnits;

struct DialogControl {
    int id;
    const ControlTemplate* source;
    QWidget* widget;
};

// The font of every dialog: the desktop's, at the template's size or the
// desktop's where that is larger.
QFont DialogFont(const DialogTemplate& dialog);

// Creates the controls as children of window and returns them in template
// order. Push buttons never act as Qt default buttons: which button Enter
// presses is decided by the dialog window.
std::vector<DialogControl> BuildControls(QWidget& window, const DialogTemplate& dialog, const DialogUnits& units);

} // namespace tarvex
