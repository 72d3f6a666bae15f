#include "run/number_format.h"
#include "run/number_writer.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <limits>
#include <string>

using tarvex::FormatNumber;
using tarvex::NumberWriter;

namespace {

double FromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

struct FormatCase {
    double value;
    int precision;
    const char* text;
};

// clang-format off
const FormatCase kFormatCases[] = {
    {2,                            16, "2"},
    {0.5,                          16, "0.5"},
    {-1.25,                        16, "-1.25"},
    {1.0 / 3,                      16, "0.333333333333333"},
    {2.0 / 3,                      16, "0.666666666666667"},
    {0.1 + 0.2,                    16, "0.3"},
    {0.0001,                       16, "0.0001"},
    {0.00001,                      16, "1e-005"},
    {999999999999999.0,             16, "999999999999999"},
    {9999999999999999.0,            16, "1e+016"},
    {1e15,                         16, "1e+015"},
    {123456789012345678.0,         16, "1.23456789012346e+017"},
    {1e100,                        16, "1e+100"},
    {-2.5e-300,                    16, "-2.5e-300"},
    {0.000123456789012345678,      16, "0.000123456789012346"},
    {DBL_MAX,                      16, "1.79769313486232e+308"},
    {DBL_MIN,                      16, "2.2250738585072e-308"},
    {4.9406564584124654e-324,      16, "4.94065645841247e-324"},
    {0.0,                          16, "0"},
    {-0.0,                         16, "0"},
    {std::numeric_limits<double>::infinity(),  16, "1.#INF"},
    {-std::numeric_limits<double>::infinity(), 16, "-1.#INF"},
    {FromBits(0xFFF8000000000000), 16, "-1.#IND"},
    {FromBits(0x7FF8000000000000), 16, "1.#QNAN"},
    {FromBits(0xFFF8000000000001), 16, "-1.#QNAN"},
    {FromBits(0x7FF0000000000001), 16, "1.#SNAN"},
    {FromBits(0xFFF4000000000000), 16, "-1.#SNAN"},
    // The discrepancy as the dialog shows it.
    {1234567,                      6,  "1.23457e+006"},
    {1.5e-10,                      6,  "1.5e-010"},
    {static_cast<double>(5.04871e-29f), 6, "5.04871e-029"},
    {100000,                       6,  "100000"},
    {0.5,                          6,  "0.5"},
    // Precision 0 writes one digit, a negative one the default six.
    {2.25,                         0,  "2"},
    {1234567,                      -1, "1.23457e+006"},
    {0.000123456,                  3,  "0.000123"},
};
// clang-format on

TEST(NumberFormat, WritesTheTextOfEachValue)
{
    for (const FormatCase& c : kFormatCases)
        EXPECT_EQ(FormatNumber(c.value, c.precision), c.text) << "precision " << c.precision;
}

TEST(NumberWriter, WritesLinesWithCarriageReturns)
{
    TempFolder folder;
    {
        NumberWriter writer("solution.dat");
        writer.SetPrecision(16);
        writer.Write(1);
        writer.WriteText("\n");
        writer.Write(0.5);
        writer.WriteText("\n");
        writer.Close();
        EXPECT_FALSE(writer.IsFailed());
    }
    EXPECT_EQ(TempFolder::Read("solution.dat"), "1\r\n0.5\r\n");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"solution.dat"});
}

TEST(NumberWriter, ReplacesALongerFileOnlyAtClose)
{
    TempFolder folder;
    TempFolder::Write("solution.dat", std::string(200000, 'x'));
    NumberWriter writer("solution.dat");
    writer.WriteText("a\nb\n\n");
    for (int i = 0; i < 20000; ++i)
        writer.Write(i);
    EXPECT_EQ(TempFolder::Read("solution.dat"), std::string(200000, 'x'));
    writer.Close();
    const std::string written = TempFolder::Read("solution.dat");
    EXPECT_EQ(written.substr(0, 12), "a\r\nb\r\n\r\n0123");
    EXPECT_EQ(written.size(), 8 + 10 + 90 * 2 + 900 * 3 + 9000 * 4 + 10000 * 5u);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"solution.dat"});
}

TEST(NumberWriter, DestroyedWithoutCloseLeavesTheTarget)
{
    TempFolder folder;
    TempFolder::Write("solution.dat", "old");
    {
        NumberWriter writer("solution.dat");
        writer.Write(1);
    }
    EXPECT_EQ(TempFolder::Read("solution.dat"), "old");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"solution.dat"});
}

// The in-memory form gets exactly the bytes of a file, across many refills
// of the file writer's buffer, and creates nothing.
TEST(NumberWriter, StringSinkGetsTheBytesOfAFile)
{
    TempFolder folder;
    const auto writeAll = [](NumberWriter& writer) {
        writer.SetPrecision(16);
        writer.WriteText("x\n");
        for (int i = 0; i < 30000; ++i) {
            writer.Write(i / 7.0);
            writer.WriteText(i % 3 == 0 ? "\n" : " ");
        }
        writer.Close();
        EXPECT_FALSE(writer.IsFailed());
    };
    NumberWriter file("solution.dat");
    writeAll(file);
    std::string sink = "kept ";
    NumberWriter inMemory(sink);
    writeAll(inMemory);
    const std::string written = TempFolder::Read("solution.dat");
    ASSERT_GT(written.size(), std::size_t{3} << 16);
    EXPECT_EQ(sink, "kept " + written);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"solution.dat"});
}

} // namespace
