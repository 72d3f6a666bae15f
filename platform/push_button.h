// A dialog's push button. The default button, the one Enter presses, wears
// a dark border around the style's own drawing, as dialogs of the platform
// show it; Qt's styles barely tell it apart.
#pragma once

#include <QPushButton>

namespace tarvex {

class PushButton : public QPushButton {
public:
    explicit PushButton(const QString& text, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tarvex
