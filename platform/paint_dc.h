// CPaintDC: the paint context of a dialog window, open while the dialog's
// paint handler runs.
#pragma once

#include <QPainter>

class QIcon;

namespace tarvex {

class CDialog;

class CPaintDC {
public:
    explicit CPaintDC(CDialog* dialog);
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    // Draws the icon at its standard size with its top-left corner at x, y.
    void DrawIcon(int x, int y, const QIcon& icon);
    QPainter& Painter() { return m_painter; }

private:
    QPainter m_painter;
};

} // namespace tarvex
