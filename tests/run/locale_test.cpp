// Under a locale whose decimal separator is the comma, as a Qt application
// sets it from the environment, the data files still use the point.
#include "run/number_format.h"
#include "run/number_reader.h"
#include "run/run_computation.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace {

class CommaLocale : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
            if (std::setlocale(LC_ALL, name))
                break;
        if (std::strcmp(std::localeconv()->decimal_point, ",") != 0)
            GTEST_SKIP() << "no locale with a decimal comma here";
        ASSERT_EQ(std::strtod("1.5", nullptr), 1.0); // the locale is in force
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(CommaLocale, ReadsAndWritesWithThePoint)
{
    TempFolder folder;
    TempFolder::Write("in.dat", "1.5 2,5");
    tarvex::NumberReader reader("in.dat");
    double value = 0;
    EXPECT_TRUE(reader.Read(value));
    EXPECT_EQ(value, 1.5);
    EXPECT_TRUE(reader.Read(value));
    EXPECT_EQ(value, 2.0);
    EXPECT_FALSE(reader.Read(value));

    EXPECT_EQ(tarvex::FormatNumber(0.5, 16), "0.5");
    EXPECT_EQ(tarvex::FormatNumber(1.5e-10, 6), "1.5e-010");
}

TEST_F(CommaLocale, RunWritesThePoint)
{
    TempFolder folder;
    TempFolder::Write("m.dat", "0.5 0\n0 0.25\n");
    TempFolder::Write("s.dat", "1.5 0.125\n");
    EXPECT_EQ(tarvex::RunComputation("m.dat", "s.dat", "solution.dat", 2), 0.0f);
    EXPECT_EQ(TempFolder::Read("solution.dat"), "3\r\n0.5\r\n");
}

} // namespace
