// The run against a plain transcription of the reading and writing rules:
// numbers scanned one character at a time and converted by strtod, values
// written by printf's %.15g with the exponent widened to three digits. Both
// give the same solution file, byte for byte, and the same discrepancy.
#include "run/run_computation.h"

#include "literal_run.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

struct Literal {
    std::string solution;
    float discrepancy = 0.0f;
};

Literal LiteralRun(const std::string& matrixText, const std::string& columnText, int n)
{
    Literal result;
    literal::Run(matrixText, columnText, n, result.solution, result.discrepancy, [](const literal::ReadFailure& f) {
        ADD_FAILURE() << "the literal rules fail at " << (f.inMatrix ? "row " : "element ") << f.row;
    });
    return result;
}

// The text of a random number, in one of the forms a user may write.
std::string RandomNumber(std::mt19937_64& random)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double v = unit(random) * std::pow(10.0, static_cast<int>(random() % 9) - 4);
    char text[64];
    switch (random() % 8) {
    case 0:
        return std::to_string(static_cast<int>(random() % 41) - 20);
    case 1:
        std::snprintf(text, sizeof text, "%.3e", v);
        break;
    case 2:
        std::snprintf(text, sizeof text, "+%.6f", std::fabs(v));
        break;
    case 3:
        std::snprintf(text, sizeof text, "%.2E", v * 1e200);
        break;
    case 4:
        return std::to_string(random() % 100) + ".";
    case 5:
    {
        std::string fraction = std::to_string(random() % 1000);
        fraction.insert(fraction.begin(), '.');
        return fraction;
    }
    case 6: // two numbers run together, each read on its own
        return std::to_string(random() % 9 + 1) + "-" + std::to_string(random() % 9 + 1) + "e-1";
    default:
        std::snprintf(text, sizeof text, "%.17g", v);
        break;
    }
    return text;
}

// The n x n numbers (or, for the column, n) in one of the three layouts.
std::string Layout(std::mt19937_64& random, int rows, int columns, int layout)
{
    const char* lineEnd = random() % 2 ? "\r\n" : "\n";
    std::string text;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            text += RandomNumber(random);
            const bool last = j + 1 == columns;
            if (layout == 1 || (layout == 0 && last))
                text += lineEnd;
            else
                text += random() % 5 ? " " : " \t ";
        }
    }
    return text;
}

TEST(Differential, RunMatchesTheLiteralRules)
{
    std::mt19937_64 random(2024);
    for (const int n : {1, 2, 3, 4, 7, 10, 31, 64, 100}) {
        for (int layout = 0; layout < 3; ++layout) {
            SCOPED_TRACE("n " + std::to_string(n) + ", layout " + std::to_string(layout));
            TempFolder folder;
            const std::string matrix = Layout(random, n, n, layout);
            const std::string column = Layout(random, n, 1, layout);
            TempFolder::Write("m.dat", matrix);
            TempFolder::Write("s.dat", column);
            const float discrepancy = tarvex::RunComputation("m.dat", "s.dat", "solution.dat", n);
            const Literal literal = LiteralRun(matrix, column, n);
            EXPECT_EQ(TempFolder::Read("solution.dat"), literal.solution);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(discrepancy), std::bit_cast<std::uint32_t>(literal.discrepancy));
        }
    }
}

// One matrix written in the three layouts reads alike.
TEST(Differential, LayoutsReadAlike)
{
    TempFolder folder;
    const char* layouts[] = {"4 1 2\n1 5 1\n2 1 6\n", "4\n1\n2\n1\n5\n1\n2\n1\n6", "4 1 2 1 5 1 2 1 6\n"};
    TempFolder::Write("s.dat", "1 2 3");
    std::string first;
    for (const char* layout : layouts) {
        TempFolder::Write("m.dat", layout);
        tarvex::RunComputation("m.dat", "s.dat", "solution.dat", 3);
        if (first.empty())
            first = TempFolder::Read("solution.dat");
        EXPECT_EQ(TempFolder::Read("solution.dat"), first) << layout;
    }
}

} // namespace
