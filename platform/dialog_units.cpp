/*
 * Measures a font into two base units and scales dialog units to pixels through one rounding
 * division.
 */
#include "platform/dialog_units.h"

#include <QFontMetrics>

#include <cstdint>

namespace tarvex {

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return 0;
    // Two ints can overflow an int product. Rounding works on the magnitude and the sign returns
    // last: 7 * 6 / 4 gives (42 + 2) / 4 = 11, and -7 gives -11.
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const std::int64_t half = (c < 0 ? -static_cast<std::int64_t>(c) : c) / 2;
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t magnitude = (product < 0 ? -product : product) + half;
    const std::int64_t quotient = magnitude / (c < 0 ? -static_cast<std::int64_t>(c) : c);
    return static_cast<int>(negative ? -quotient : quotient);
}

DialogUnits DialogUnits::FromFont(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average over 52 letters, rounded: 338 pixels give 13, then 14 / 2 = 7.
    return DialogUnits((letters / 26 + 1) / 2, metrics.height());
}

int DialogUnits::ToPixelsX(int dialogUnits) const { return MulDiv(dialogUnits, m_baseX, 4); }

int DialogUnits::ToPixelsY(int dialogUnits) const { return MulDiv(dialogUnits, m_baseY, 8); }

QRect DialogUnits::ToPixels(int x, int y, int cx, int cy) const
{
    return QRect(ToPixelsX(x), ToPixelsY(y), ToPixelsX(cx), ToPixelsY(cy));
}

} // namespace tarvex
