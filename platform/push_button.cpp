/*
 * Adds a frame on top of the style's drawing while the button is both default and enabled.
 */
#include "platform/push_button.h"

#include <QPainter>

namespace tarvex {

PushButton::PushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void PushButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    if (!isDefault() || !isEnabled())
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // The outline reaches one pixel past the rectangle's width and height, so without the
    // adjustment its right and bottom edges would be clipped.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace tarvex
