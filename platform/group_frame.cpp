#include "platform/group_frame.h"

#include <QFontMetrics>
#include <QPainter>

namespace tarvex {

GroupFrame::GroupFrame(QWidget* parent) : QWidget(parent) {}

QRect GroupFrame::FrameRect() const
{
    const int lowered = QFontMetrics(font()).height() / 2 - 1;
    return rect().adjusted(0, lowered > 0 ? lowered : 0, 0, 0);
}

void GroupFrame::paintEvent(QPaintEvent*)
{
    // Etched: a dark line with a light one just inside and below it.
    const QRect frame = FrameRect();
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(frame.adjusted(0, 0, -2, -2));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.adjusted(1, 1, -1, -1));
}

} // namespace tarvex
