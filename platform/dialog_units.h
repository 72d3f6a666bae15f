// Dialog units: a template's positions and sizes are in quarters of the
// dialog font's average character width and eighths of its height, so that a
// layout keeps its proportions with any font.
#pragma once

#include <QRect>

class QFont;

namespace tarvex {

class DialogUnits {
public:
    // Base units measured from a font: the average width of the letters A..Z
    // and a..z, rounded, and the font's height.
    static DialogUnits FromFont(const QFont& font);
    DialogUnits(int baseX, int baseY) : m_baseX(baseX), m_baseY(baseY) {}

    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }
    int ToPixelsX(int dialogUnits) const;
    int ToPixelsY(int dialogUnits) const;
    QRect ToPixels(int x, int y, int cx, int cy) const;

private:
    int m_baseX;
    int m_baseY;
};

// a * b / c rounded to the nearest integer, halves away from zero; 0 for c = 0.
int MulDiv(int a, int b, int c);

} // namespace tarvex
