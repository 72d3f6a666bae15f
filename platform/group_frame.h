// A group box (BS_GROUPBOX) as the platform draws it: an etched rectangle on
// the control's own edges, its top line lowered by half the font's height so
// that a caption would sit on it. Qt's group boxes inset their frame by
// style margins instead.
#pragma once

#include <QWidget>

namespace tarvex {

class GroupFrame : public QWidget {
public:
    explicit GroupFrame(QWidget* parent);

    // The etched rectangle within the control.
    QRect FrameRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tarvex
