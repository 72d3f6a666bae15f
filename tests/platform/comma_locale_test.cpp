// Under a locale whose decimal separator is the comma (Qt sets the C locale
// from the environment), the fields still read and write the point.
#include "platform/ddx_conversions.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

TEST(FieldTextUnderACommaLocale, UsesThePoint)
{
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if (std::setlocale(LC_ALL, name))
            break;
    if (std::strcmp(std::localeconv()->decimal_point, ",") != 0)
        GTEST_SKIP() << "no locale with a decimal comma here";
    float value = 0;
    EXPECT_TRUE(tarvex::ParseFieldFloat("1.5", value));
    EXPECT_EQ(value, 1.5f);
    EXPECT_FALSE(tarvex::ParseFieldFloat("2,5", value));
    EXPECT_EQ(tarvex::FormatFieldFloat(1234567.0, 6), "1.23457e+006");
    EXPECT_EQ(tarvex::FormatFieldFloat(0.5, 6), "0.5");
    std::setlocale(LC_ALL, "C");
}
