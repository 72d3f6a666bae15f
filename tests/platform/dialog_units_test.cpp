/*
 * Checks the rounding of MulDiv and the conversion of dialog units to pixels, with base units
 * first given directly and then taken from a font.
 */
#include "platform/dialog_units.h"

#include <QFont>
#include <QFontMetrics>

#include <gtest/gtest.h>

using tarvex::DialogUnits;
using tarvex::MulDiv;

TEST(MulDiv, RoundsHalvesAwayFromZero)
{
    // An exact half moves away from zero whatever the sign: 85 * 6 / 4 is 127.5 and gives 128, or
    // -128 with one operand negated. A zero divisor yields 0.
    struct Case {
        int a, b, c, result;
    };
    // clang-format off
    const Case cases[] = {
        {85, 6, 4, 128},   // 127.5
        {35, 6, 4, 53},    // 52.5
        {15, 13, 8, 24},   // 24.375
        {-85, 6, 4, -128},
        {85, -6, 4, -128},
        {85, 6, -4, -128},
        {1, 1, 3, 0},
        {2, 1, 3, 1},
        {2147483647, 2, 2, 2147483647}, // no overflow in the product
        {5, 5, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << " * " << c.b << " / " << c.c;
}

TEST(DialogUnits, MapQuartersOfTheWidthAndEighthsOfTheHeight)
{
    const DialogUnits units(6, 13);
    // x and width scale by 6/4, y and height by 13/8: 35 gives 52.5, so 53, and 15 gives 24.375,
    // so 24.
    EXPECT_EQ(units.ToPixels(85, 120, 35, 15), QRect(128, 195, 53, 24));
    EXPECT_EQ(units.ToPixels(0, 0, 125, 140), QRect(0, 0, 188, 228));
}

TEST(DialogUnits, BaseUnitsFollowTheFont)
{
    QFont small(QStringLiteral("Sans Serif"), 8);
    QFont large(QStringLiteral("Sans Serif"), 16);
    const DialogUnits a = DialogUnits::FromFont(small);
    const DialogUnits b = DialogUnits::FromFont(large);
    // Only the height has an exact expectation; widths are just compared.
    EXPECT_EQ(a.BaseY(), QFontMetrics(small).height());
    EXPECT_GT(a.BaseX(), 0);
    EXPECT_GT(b.BaseX(), a.BaseX());
    EXPECT_GT(b.BaseY(), a.BaseY());
}
