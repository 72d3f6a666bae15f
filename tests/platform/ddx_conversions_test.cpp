#include "platform/ddx_conversions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

using tarvex::FormatFieldFloat;
using tarvex::FormatFieldInt;
using tarvex::ParseFieldFloat;
using tarvex::ParseFieldInt;
using tarvex::ParseFieldNonFinite;

namespace {

constexpr int kUntouched = 777;
constexpr float kUntouchedF = 777.0f;

const std::string kZeros31 = std::string(31, '0');

struct IntCase {
    std::string text;
    std::optional<int> value; // nullopt: not accepted
};

// clang-format off
const IntCase kIntCases[] = {
    {"0",                    0},
    {"10000",                10000},
    {"3",                    3},
    {" 12 ",                 12},
    {"\t12\t",               12},
    {"00012",                12},
    {"-1",                   -1},
    {"+7",                   7},
    {"-2147483648",          -2147483647 - 1},
    {"2147483647",           2147483647},
    {"99999999999",          2147483647},   // past the range: the nearest limit
    {"-99999999999",         -2147483647 - 1},
    {kZeros31 + "5",         0},            // only 31 characters take part
    {"1" + kZeros31,         2147483647},   // 31 digits, saturated
    {"12" + std::string(29, ' ') + "x", 12}, // the x is the 32nd character
    {"",                     std::nullopt},
    {"   ",                  std::nullopt},
    {"+",                    std::nullopt},
    {"-",                    std::nullopt},
    {"+0",                   std::nullopt},
    {"-0",                   std::nullopt},
    {"12a",                  std::nullopt},
    {"3.0",                  std::nullopt},
    {"0x10",                 std::nullopt},
    {"1 2",                  std::nullopt},
    {"+ 5",                  std::nullopt},
    {"\n12",                 std::nullopt},  // only spaces and tabs are skipped
    {"12\n",                 std::nullopt},
    {"abc",                  std::nullopt},
    {"\xd9\xa3",             std::nullopt},  // a digit of another script
};
// clang-format on

struct FloatCase {
    std::string text;
    std::optional<float> value;
};

// clang-format off
const FloatCase kFloatCases[] = {
    {"0",                    0.0f},
    {"0.0",                  0.0f},
    {"0e5",                  0.0f},
    {"00.000",               0.0f},
    {".5",                   0.5f},
    {"5.",                   5.0f},
    {" 1.25\t",              1.25f},
    {"2d3",                  2000.0f},
    {"2D-1",                 0.2f},
    {"2e+2",                 200.0f},
    {"1E13",                 1e13f},
    {"1e13",                 9999999827968.0f},
    {"-1",                   -1.0f},
    {"+2.5",                 2.5f},
    {"1e39",                 std::numeric_limits<float>::infinity()},  // float overflow
    {"1e400",                std::numeric_limits<float>::infinity()},  // double overflow
    {"-1e400",               -std::numeric_limits<float>::infinity()},
    {"1e-40",                1e-40f},                                  // a float subnormal, still a number
    {"0.1",                  0.1f},
    {kZeros31 + "5",         0.0f},
    {"1e" + std::string(30, '9'), std::numeric_limits<float>::infinity()},
    {"0.00000000000000000001e-300", 0.0f},                         // written with a leading 0
    {"",                     std::nullopt},
    {" ",                    std::nullopt},
    {"abc",                  std::nullopt},
    {".",                    std::nullopt},
    {".0",                   std::nullopt},
    {"-0",                   std::nullopt},
    {"-0.0",                 std::nullopt},
    {"+",                    std::nullopt},
    {"1e",                   std::nullopt},  // a letter without digits is not part of the number
    {"1e+",                  std::nullopt},
    {"1.2.3",                std::nullopt},
    {"1,5",                  std::nullopt},  // the decimal separator is always the point
    {"1e-400",               std::nullopt},  // below the normal range: 0, not written as 0
    {"1e-310",               std::nullopt},  // a double subnormal becomes 0
    {"inf",                  std::nullopt},
    {"nan",                  std::nullopt},
    {"0x1p3",                std::nullopt},
    {"1f",                   std::nullopt},
    {"e5",                   std::nullopt},
};
// clang-format on

std::uint32_t Bits(float v) { return std::bit_cast<std::uint32_t>(v); }

} // namespace

TEST(ParseFieldInt, FollowsTheIntegerRules)
{
    for (const IntCase& c : kIntCases) {
        int value = kUntouched;
        const bool accepted = ParseFieldInt(c.text, value);
        EXPECT_EQ(accepted, c.value.has_value()) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value.value_or(kUntouched)) << '"' << c.text << '"';
    }
}

TEST(ParseFieldFloat, FollowsTheNumberRules)
{
    for (const FloatCase& c : kFloatCases) {
        float value = kUntouchedF;
        const bool accepted = ParseFieldFloat(c.text, value);
        EXPECT_EQ(accepted, c.value.has_value()) << '"' << c.text << '"';
        EXPECT_EQ(Bits(value), Bits(c.value.value_or(kUntouchedF))) << '"' << c.text << "\" gave " << value;
    }
}

TEST(ParseFieldFloat, RoundsToDoubleFirstThenToFloat)
{
    // 1 + 2^-24 + 2^-60 rounds to the float above 1 directly, but to double it
    // rounds to 1 + 2^-24, a tie that the float rounding then breaks to 1.
    float value = 0;
    ASSERT_TRUE(ParseFieldFloat("1.00000005960464477539930699", value));
    EXPECT_EQ(value, 1.0f);
}

TEST(FormatField, WritesTheDialogFormats)
{
    struct Case {
        double value;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {0.0,              "0"},
        {0.5,              "0.5"},
        {1234567.0,        "1.23457e+006"},
        {1.5e-10,          "1.5e-010"},
        {9999999827968.0,  "1e+013"},
        {2e13,             "2e+013"},
        {123456.0,         "123456"},
        {0.0001,           "0.0001"},
        {0.00001234,       "1.234e-005"},
        {1e100,            "1e+100"},
        {1e-300,           "1e-300"},
        {-2.5,             "-2.5"},
        {static_cast<double>(0.1f), "0.1"},
        {HUGE_VAL,         "1.#INF"},
        {-HUGE_VAL,        "-1.#INF"},
        {std::bit_cast<double>(0xFFF8000000000000u), "-1.#IND"},  // 0 / 0
        {std::bit_cast<double>(0x7FF8000000000000u), "1.#QNAN"},
        {std::bit_cast<double>(0xFFF8000000000001u), "-1.#QNAN"},
        {std::bit_cast<double>(0x7FF0000000000001u), "1.#SNAN"},
        // A float NaN widens with its sign and quiet bit: the field shows the
        // float discrepancy of 0 / 0 as the command line shows the double.
        {static_cast<double>(std::bit_cast<float>(0xFFC00000u)), "-1.#IND"},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFieldFloat(c.value, 6), c.text) << c.value;
        // The field's own rules refuse the texts of infinities and NaNs.
        float back = 1.0f;
        EXPECT_EQ(ParseFieldFloat(c.text, back), std::isfinite(c.value)) << c.text;
        // Those texts are taken back as their own kind of value, which is
        // written alike (a signalling NaN becomes quiet as it widens).
        float own = 1.0f;
        EXPECT_EQ(ParseFieldNonFinite(c.text, own), !std::isfinite(c.value)) << c.text;
        if (!std::isfinite(c.value) && std::string_view(c.text).find("SNAN") == std::string_view::npos) {
            EXPECT_EQ(FormatFieldFloat(own, 6), c.text);
        }
    }
    // Only those texts.
    for (const char* text : {"1.#IND", "inf", "nan", "1.#INF0", "1.#inf", "+1.#INF", "", "1", "1.#INF -1.#INF"}) {
        float untouched = 1.0f;
        EXPECT_FALSE(ParseFieldNonFinite(text, untouched)) << text;
        EXPECT_EQ(untouched, 1.0f) << text;
    }
    EXPECT_EQ(FormatFieldInt(0), "0");
    EXPECT_EQ(FormatFieldInt(-2147483647L - 1), "-2147483648");
    EXPECT_EQ(FormatFieldInt(10000), "10000");
}

TEST(FormatField, NumbersWrittenAreReadBackUnchanged)
{
    for (float value : {0.0f, 0.5f, 3.25f, 1e13f, 123.456f, 7e-20f}) {
        float back = -1;
        ASSERT_TRUE(ParseFieldFloat(FormatFieldFloat(value, 9), back)) << value;
        EXPECT_EQ(back, value);
    }
}
