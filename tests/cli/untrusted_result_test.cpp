// tarvex-solve on the systems whose answer cannot be trusted as it stands:
// singular, overflowed and inaccurate results, and files that do not fit the
// order. Each case gives the exit status, standard output and error, and the
// solution file (written, or the previous one kept where the run fails).
#include "solve_command_line.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

namespace {

using Result = SolveResult;

// A 5 x 5 system with x = (1, 0, 0, 0, 0).
constexpr char kFive[] = "1 2 3 4 5\n2 3 4 5 1\n3 4 5 1 2\n4 5 1 2 3\n5 1 2 3 4\n";
constexpr char kFiveColumn[] = "1\n2\n3\n4\n5\n";
constexpr char kFiveSolution[] = "1\r\n0\r\n0\r\n0\r\n0\r\n";
// 3 x 4: A with b as its last column, the way some tools write a system.
constexpr char kAugmented[] = "2 0 0 2\n0 2 0 4\n0 0 2 6\n";

constexpr char kWarning[] = "tarvex-solve: warning: ";
constexpr char kInaccurate[] =
    "tarvex-solve: warning: the solution is inaccurate: its backward error eta is 0.252, above 1e-008; the smallest "
    "pivot is 1e-020, at step 1, and since rows are exchanged only where a pivot is exactly zero, a small pivot is "
    "kept and magnifies the rounding errors; --pivoting partial (with --refine) solves it\n"
    "tarvex-solve: warning: x may be wrong from its 1st significant digit: its estimated relative error is up to 1, "
    "far beyond what the condition of the matrix with its rows scaled, 2, explains: the method failed, not the "
    "problem\n";
// An overflow after a pivot of 1e-310 relative to its row, in a matrix of
// condition 4.
constexpr char kOverflowBreakdown[] =
    "tarvex-solve: warning: the method broke down: the elimination went beyond the double range after a pivot of "
    "1e-310 at step 1 (relative to its row) and a growth of the elements by 1.#INF; the matrix is not singular (its "
    "estimated condition is 4), and --pivoting partial (with --refine) solves it\n"
    "tarvex-solve: warning: x may be wrong from its 1st significant digit: its estimated relative error is up to 2, "
    "far beyond what the condition of the matrix with its rows scaled, 4, explains: the method failed, not the "
    "problem\n";
constexpr char kUnusedFive[] =
    "tarvex-solve: warning: the matrix file \"m.dat\" holds more than the 9 numbers that order 3 uses; is -n right?\n"
    "tarvex-solve: warning: the column file \"s.dat\" holds more than the 3 numbers that order 3 uses; is -n right?\n";

struct TrustCase {
    const char* name;
    const char* matrix;
    const char* column; // null: the matrix file's text
    const char* arguments;
    int status;
    const char* out;
    std::string err;
    const char* solution; // "previous" where the run fails
};

// Wilkinson's growth matrix of order 60 (1 on the diagonal, -1 below it, 1
// in the last column) and b = A (1, ..., 1): pivot rows chosen by size keep
// its rows in place, and its elements grow by 2^59.
std::string GrowthMatrix()
{
    const int n = 60;
    std::string text;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            text += std::string(j == n - 1 ? "1" : j == i ? "1" : j < i ? "-1" : "0") + (j == n - 1 ? "\n" : " ");
    return text;
}
std::string GrowthColumn()
{
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += std::to_string(i == 59 ? -58 : 2 - i) + "\n";
    return text;
}
const std::string kGrowthMatrix = GrowthMatrix();
const std::string kGrowthColumn = GrowthColumn();
// What pivot rows chosen by size give, x(54) to x(59) lost to the growth
// (lost: 0), and the exact x (lost: none).
std::string GrowthSolution(bool lost)
{
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += lost && i >= 53 && i <= 58 ? "0\r\n" : "1\r\n";
    return text;
}
const std::string kGrowthByRowsSolution = GrowthSolution(true);
const std::string kGrowthSolution = GrowthSolution(false);

// clang-format off
const TrustCase kCases[] = {
    {"Singular", "1 1\n1 1\n", "1 2\n", "-n 2", 3, "-1.#IND\n",
     std::string(kWarning) + "the matrix is singular: after 1 step no non-zero pivot is left in column 2\n",
     "-1.#INF\r\n1.#INF\r\n"},
    {"SingularAtTheFirstStep", "0 1\n0 1\n", "1 2\n", "", 3, "-1.#IND\n",
     std::string(kWarning) + "the matrix is singular: after 0 steps no non-zero pivot is left in column 1\n",
     "-1.#INF\r\n2\r\n"},
    {"BeyondTheDoubleRange", "1 1e400\n1 1\n", "1 2\n", "-n 2", 3, "-1.#IND\n",
     std::string(kWarning) +
         "the matrix file holds 1e400 at row 1, column 2, beyond the double range: it reads as infinity\n",
     "-1.#IND\r\n0\r\n"},
    // x(1) = (1 - 0 * -infinity) * 1, a NaN.
    {"ColumnBeyondTheDoubleRange", "1 0\n0 1\n", "1 -1E+999\n", "", 3, "-1.#IND\n",
     std::string(kWarning) +
         "the column file holds -1E+999 at element 2, beyond the double range: it reads as -infinity\n",
     "-1.#IND\r\n-1.#INF\r\n"},
    // u(1, 1) = 1 - 1e10 / 1e-300 is -infinity; x = (1e300, 0) is finite
    // but A x - b = (0, 1e300) squares beyond the range. The matrix is of
    // condition 4: the overflow is the method's breakdown.
    {"OutgrowsTheDoubleRange", "1e-300 1e10\n1 1\n", "1 1\n", "", 3, "1.#INF\n",
     kOverflowBreakdown,
     "1e+300\r\n0\r\n"},
    // Pivot rows chosen by size overflow here too (row 1 over its own 1e-10):
    // the condition that tells the matrix is not singular comes from factors
    // that stay finite. x = (1e10, 0) is finite, its discrepancy too.
    {"OverflowAfterATinyPivotIsTheMethodsBreakdown", "1e-10 1e300\n1 1\n", "1 1\n", "", 0, "1e+020\n",
     kOverflowBreakdown,
     "10000000000\r\n0\r\n"},
    {"OverflowAfterATinyPivotByRows", "1e-10 1e300\n1 1\n", "1 1\n", "--pivoting partial", 0, "1\n",
     std::string(kWarning) + "the elimination went beyond the double range in row 2 of the reduced matrix\n",
     "1\r\n0\r\n"},
    // The same matrix with b = (1e300, 1), x about (0, 1): pivot rows chosen
    // by size overflow on this b (1e300 over the 1e-10), refined or not, so
    // the breakdown names no remedy.
    {"OverflowThatPivotRowsBySizeMeetToo", "1e-10 1e300\n1 1\n", "1e300 1\n", "", 3, "-1.#IND\n",
     std::string(kWarning) + "the method broke down: the elimination went beyond the double range after a pivot of "
     "1e-310 at step 1 (relative to its row) and a growth of the elements by 1.#INF; the matrix is not singular (its "
     "estimated condition is 4)\n",
     "-1.#IND\r\n-1.#IND\r\n"},
    {"OverflowThatPivotRowsBySizeMeetTooRefined", "1e-10 1e300\n1 1\n", "1e300 1\n", "--pivoting partial --refine",
     3, "-1.#IND\n",
     std::string(kWarning) + "the solution is not finite: the elimination went beyond the double range in row 2 of "
     "the reduced matrix\n",
     "-1.#IND\r\n-1.#IND\r\n"},
    // Row 2 over its own 1e-300 overflows whichever row is the pivot.
    {"OverflowOfARowOverItsOwnTinyElement", "1 1\n1e-300 1e10\n", "2 1e10\n", "", 3, "-1.#IND\n",
     std::string(kWarning) + "the method broke down: the elimination went beyond the double range after a growth of "
     "the elements by 1.#INF; the matrix is not singular (its estimated condition is 4)\n",
     "-1.#IND\r\n-1.#IND\r\n"},
    {"OverflowOfARowOverItsOwnTinyElementRefined", "1 1\n1e-300 1e10\n", "2 1e10\n", "--pivoting partial --refine",
     3, "-1.#IND\n",
     std::string(kWarning) + "the solution is not finite: the elimination went beyond the double range in row 2 of "
     "the reduced matrix\n",
     "-1.#IND\r\n-1.#IND\r\n"},
    // b(1) over the 1e-300 of its row is beyond the range with any pivot
    // rows: the back substitution's breakdown names no remedy.
    {"BackSubstitutionThatPivotRowsBySizeMeetToo", "1e-300 1\n1 1\n", "1e10 2\n", "", 3, "-1.#IND\n",
     std::string(kWarning) + "the method broke down: the back substitution went beyond the double range after a "
     "pivot of 1e-300 at step 1 (relative to its row) and a growth of the elements by 1e+300; the matrix is not "
     "singular (its estimated condition is 4)\n",
     "-1.#INF\r\n1.#INF\r\n"},
    {"BackSubstitutionThatPivotRowsBySizeMeetTooRefined", "1e-300 1\n1 1\n", "1e10 2\n",
     "--pivoting partial --refine", 3, "-1.#IND\n",
     std::string(kWarning) + "the solution is not finite: the back substitution went beyond the double range; the "
     "smallest pivot is 1, at step 2\n",
     "-1.#INF\r\n1.#INF\r\n"},
    // The tiny pivot's system with b scaled by 1e20: A x - b = (0, -1e20).
    // The cause told is the discrepancy's range: the warning that x is
    // wrong names the remedy of the method's failure.
    {"DiscrepancyBeyondTheFloatRange", "1e-20 1\n1 1\n", "1e20 2e20\n", "", 3, "1.#INF\n",
     std::string(kWarning) +
         "the discrepancy, 1e+040, is beyond the range of the float it is given in: it shows as 1.#INF\n" + kWarning +
         "x may be wrong from its 1st significant digit: its estimated relative error is up to 1, far beyond what the "
         "condition of the matrix with its rows scaled, 2, explains: the method failed, not the problem; --pivoting "
         "partial (with --refine) solves it\n",
     "0\r\n1e+020\r\n"},
    {"TinyPivot", "1e-20 1\n1 1\n", "1 2\n", "-n 2", 0, "1\n", kInaccurate, "0\r\n1\r\n"},
    // A pivot of 1e-170 beside 1e10: x = (0, 1) with a normwise eta of 1e-10,
    // led by the row of 1e10; with the rows scaled x is plainly wrong, on a
    // matrix of condition 2: the method's failure, named with its remedy.
    {"TinyPivotBesideALargeRow", "1e-170 1e10\n1 1\n", "1e10 2\n", "", 0, "1\n",
     std::string(kWarning) + "x may be wrong from its 1st significant digit: its estimated relative error is up to "
     "1, far beyond what the condition of the matrix with its rows scaled, 2, explains: the method failed, not the "
     "problem; --pivoting partial (with --refine) solves it\n",
     "0\r\n1\r\n"},
    {"TinyPivotStrict", "1e-20 1\n1 1\n", "1 2\n", "-n 2 --strict", 3, "1\n", kInaccurate, "0\r\n1\r\n"},
    // The threshold from both sides: eta 2.99e-8 warns, 1.2e-9 does not.
    {"JustAboveTheInaccuracyThreshold", "1e-9 1\n1 1\n", "1 2\n", "-n 2 --strict", 3, "1.96853e-014\n",
     std::string(kWarning) + "the solution is inaccurate: its backward error eta is 2.99e-008, above 1e-008; the "
     "smallest pivot is 1e-009, at step 1, and since rows are exchanged only where a pivot is exactly zero, a small "
     "pivot is kept and magnifies the rounding errors; --pivoting partial (with --refine) solves it\n",
     "0.999999860695766\r\n0.999999999\r\n"},
    {"JustBelowTheInaccuracyThreshold", "3e-9 1\n1 1\n", "1 2\n", "-n 2 --strict", 0, "3.27814e-017\n", "",
     "1.0000000087255\r\n0.999999997\r\n"},
    // Pivot rows chosen by size take the tiny pivot's system to its x.
    {"TinyPivotByRows", "1e-20 1\n1 1\n", "1 2\n", "--pivoting partial", 0, "0\n", "", "1\r\n1\r\n"},
    // The growth with pivot rows chosen by size: what is left to try is the
    // refinement, which solves it.
    {"GrowthByRowsNamesTheRefinement", kGrowthMatrix.c_str(), kGrowthColumn.c_str(), "--pivoting partial", 0,
     "67\n",
     std::string(kWarning) + "the solution is inaccurate: its backward error eta is 0.0143, above 1e-008; the "
     "elimination grew the elements by 5.76e+017; --refine solves it\n" + kWarning + "x may be wrong from its 1st "
     "significant digit: its estimated relative error is up to 0.315, far beyond what the condition of the matrix "
     "with its rows scaled, 60, explains: the method failed, not the problem\n",
     kGrowthByRowsSolution.c_str()},
    {"GrowthByRowsRefined", kGrowthMatrix.c_str(), kGrowthColumn.c_str(), "--pivoting partial --refine", 0, "0\n", "",
     kGrowthSolution.c_str()},
    // Condition 3, and the method leaves a zero pivot after the tiny one:
    // its breakdown, not a singular matrix, with the remedy; which solves it.
    {"BrokenDownNotSingular", "1e-20 1 1\n1 1 0\n1 0 1\n", "2 2 2\n", "", 3, "-1.#IND\n",
     std::string(kWarning) + "the method broke down: a zero pivot was left at step 3 after a pivot of 1e-020 at step 1 "
     "(relative to its row) and a growth of the elements by 1e+020; the matrix is not singular (its estimated "
     "condition is 3), and --pivoting partial (with --refine) solves it\n",
     "-1.#IND\r\n-1.#IND\r\n-1.#IND\r\n"},
    {"BrokenDownSolvedByRows", "1e-20 1 1\n1 1 0\n1 0 1\n", "2 2 2\n", "--pivoting partial --refine", 0, "0\n", "",
     "1\r\n1\r\n1\r\n"},
    // A magic square: singular, its pivots rounding errors rather than zeros.
    {"SingularToWorkingPrecision", "16 2 3 13\n5 11 10 8\n9 7 6 12\n4 14 15 1\n", "34 34 34 34\n", "", 3,
     "4.03897e-028\n",
     std::string(kWarning) + "the matrix is singular to working precision: its estimated reciprocal condition is "
     "5.74e-018, below the machine epsilon 2.22e-016, so x is not usable\n",
     "-1.75\r\n-7.24999999999999\r\n9.24999999999999\r\n3.75\r\n"},
    // Refinement diverges on a matrix singular to working precision (its
    // third row the sum of the others but for the last bit of 12): pivot
    // rows chosen by size do no better, so no remedy is named.
    {"RefinementDivergesOnASingularMatrix", "-8 -9 9\n-1 -2 3\n-9 -11 12.000000000000002\n", "-7 2 2\n",
     "--refine", 3, "135737\n",
     std::string(kWarning) + "the matrix is singular to working precision: its estimated reciprocal condition is "
     "2.44e-018, below the machine epsilon 2.22e-016, so x is not usable\n" + kWarning + "the refinement diverged "
     "after 1 step: the x of the smallest backward error, eta 4.78e-017, is kept\n",
     "1.52203285365827e+017\r\n-2.53672142276378e+017\r\n-1.1838033306231e+017\r\n"},
    // Pivot rows chosen by size take row 1, whose pivot is 1e44 beside 3.5e82:
    // the corrections soon stop changing x, which is still wrong (the exact x
    // is (-0.43, -0.127)). The bound comes from the residual with the rows
    // scaled, not from the last correction, and says so.
    {"RefinementStoppedByFactorsFarFromA", "9.999999999999999e+43 3.542312599859915e+82\n0.4737595855162376 "
     "0.7999933496220261\n", "-4.507091158415898e+81 -0.30544413691752254\n", "--pivoting partial --refine", 0,
     "4.60302e+010\n",
     std::string(kWarning) + "x may be wrong from its 1st significant digit: its estimated relative error is up to "
     "0.592, far beyond what the condition of the matrix with its rows scaled, 2, explains: the method failed, not "
     "the problem\n",
     "-452859.808432888\r\n-0.127235839055936\r\n"},
    // x is right; only the float that shows the discrepancy overflows.
    {"DiscrepancyBeyondTheFloatOnly", "3\n", "1e36\n", "", 0, "1.#INF\n",
     std::string(kWarning) +
         "the discrepancy, 2.17781e+040, is beyond the range of the float it is given in: it shows as 1.#INF\n",
     "3.33333333333333e+035\r\n"},
    // Without -n the order is the column file's count.
    {"OrderFromTheColumnFile", kFive, kFiveColumn, "", 0, "0\n", "", kFiveSolution},
    {"ForgottenOrder", kFive, kFiveColumn, "-n 3", 0, "9.86076e-031\n", kUnusedFive,
     "1.5\r\n-0.999999999999999\r\n0.5\r\n"},
    {"ForgottenOrderStrict", kFive, kFiveColumn, "-n 3 --strict", 3, "9.86076e-031\n", kUnusedFive,
     "1.5\r\n-0.999999999999999\r\n0.5\r\n"},
    {"UnusedNumbersOnStandardInput", "2 0 0 2", "2 4 5", "-n 2 -c - <s.dat", 0, "0\n",
     std::string(kWarning) + "the column file on standard input holds more than the 2 numbers that order 2 uses; "
                             "is -n right?\n",
     "1\r\n2\r\n"},
    {"ExactFilesWithTheOrder", kFive, kFiveColumn, "-n 5 --strict", 0, "0\n", "", kFiveSolution},
    {"AugmentedAsBothFiles", kAugmented, nullptr, "", 1, "",
     "tarvex-solve: The matrix file \"m.dat\"{here} holds 12 numbers and the column file \"s.dat\"{here} holds 12 numbers: "
     "without -n the order is the column file's count, 12, and the matrix file must hold exactly 144 numbers.\n",
     "previous"},
    {"MatrixLongerThanTheSquare", kAugmented, "1 2 3", "", 1, "",
     "tarvex-solve: The matrix file \"m.dat\"{here} holds 12 numbers and the column file \"s.dat\"{here} holds 3 numbers: "
     "without -n the order is the column file's count, 3, and the matrix file must hold exactly 9 numbers.\n",
     "previous"},
    // Long enough in bytes for 4 numbers: found short only by reading it.
    {"PaddedShortMatrix", "1 2 3                 \n", "1 2", "", 1, "",
     "tarvex-solve: The matrix file \"m.dat\"{here} holds 3 numbers and the column file \"s.dat\"{here} holds 2 numbers: "
     "without -n the order is the column file's count, 2, and the matrix file must hold exactly 4 numbers.\n",
     "previous"},
    {"EmptyColumnFile", "1", "", "", 1, "",
     "tarvex-solve: The matrix file \"m.dat\"{here} holds 1 number and the column file \"s.dat\"{here} holds 0 numbers: "
     "without -n the order is the column file's count, 0, and the matrix file must hold exactly 0 numbers.\n",
     "previous"},
    {"BothEmpty", "", "", "", 0, "0\n", "", ""},
};
// clang-format on

TEST(UntrustedResult, WarnsOrRefusesAndSaysWhy)
{
    for (const TrustCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TempFolder::Write("m.dat", c.matrix);
        TempFolder::Write("s.dat", c.column ? c.column : c.matrix);
        TempFolder::Write("solution.dat", "previous");
        const Result r = Solve(c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, TempFolder::Here(c.err));
        EXPECT_EQ(TempFolder::Read("solution.dat"), c.solution);
    }
}

// The column file decides the order, and it is never read past one number
// more than the largest order.
TEST(UntrustedResult, AColumnFileOfMoreThanTheLargestOrderIsRefused)
{
    TempFolder folder;
    std::string column;
    for (int i = 0; i < 1048577; ++i)
        column += "1\n";
    TempFolder::Write("s.dat", column);
    TempFolder::Write("m.dat", "1");
    const Result r = Solve("");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, TempFolder::Here("tarvex-solve: The column file \"s.dat\"{here} holds more than 1048576 numbers: "
                                      "without -n the order is its count, at most 1048576.\n"));
    EXPECT_FALSE(std::filesystem::exists("solution.dat"));
}

// --report: the summary after the discrepancy and the warnings, on standard
// error; the seconds vary.
TEST(UntrustedResult, ReportSummarisesTheRun)
{
    TempFolder folder;
    TempFolder::Write("m.dat", "0 2 0\n1 1e-20 0\n0 0 4\n");
    TempFolder::Write("s.dat", "2 1 4\n");
    const Result r = Solve("--report");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0\n");
    const std::string expected =
        "order: 3 (the column file's count)\n"
        "row exchanges: 1\n"
        "zero pivots left: 0\n"
        "smallest pivot: 1 at step 1\n"
        "growth max|U|/max|A|: 1\n"
        "backward error eta: 0\n"
        "method: the method's (an exchange only at a zero pivot)\n"
        "condition estimate (rows scaled, 1-norm): 1\n"
        "reciprocal condition: 1\n"
        "error bound ||x - x*||/||x||: 3.33333e-021\n"
        "kernel set: ";
    EXPECT_EQ(r.err.substr(0, expected.size()), expected);
    // The set's name varies with the processor; it is one of the sets.
    const std::size_t kernelsEnd = r.err.find('\n', expected.size());
    ASSERT_NE(kernelsEnd, std::string::npos);
    const std::string kernels = r.err.substr(expected.size(), kernelsEnd - expected.size());
    EXPECT_TRUE(kernels.rfind("plain-", 0) == 0 || kernels.rfind("avx2-", 0) == 0 || kernels.rfind("avx512-", 0) == 0)
        << kernels;
    const std::string seconds = "seconds: reading ";
    ASSERT_EQ(r.err.compare(kernelsEnd + 1, seconds.size(), seconds), 0) << r.err;
    const std::string last = r.err.substr(kernelsEnd + 1 + seconds.size());
    EXPECT_NE(last.find(", elimination "), std::string::npos) << last;
    EXPECT_NE(last.find(", writing "), std::string::npos) << last;
    EXPECT_NE(last.find(", discrepancy "), std::string::npos) << last;
    EXPECT_EQ(last.find('\n'), last.size() - 1) << last;
}

// Where the factors that gave x broke down, the report's condition is the
// one the warnings give, and it says which factors it comes from.
TEST(UntrustedResult, ReportAndWarningsGiveOneCondition)
{
    struct Case {
        const char* name;
        const char* matrix;
        const char* column;
        const char* arguments;
        const char* condition; // the report's line
        const char* warned;    // the warning's words for it ("" for none)
    };
    const Case cases[] = {
        {"ZeroPivotAfterATinyOne", "1e-20 1 1\n1 1 2\n1 2 1\n", "2 4 4\n", "--report",
         "condition estimate (rows scaled, 1-norm): 7.5 (from the factors of pivot rows chosen by size: those that "
         "gave x broke down)\n",
         "its estimated condition is 7.5)"},
        {"OverflowAfterATinyPivot", "1e-10 1e300\n1 1\n", "1 1\n", "--report",
         "condition estimate (rows scaled, 1-norm): 4 (from the factors of a classic elimination of the scaled rows "
         "with partial pivoting: those that gave x broke down)\n",
         "its estimated condition is 4)"},
        {"OverflowAfterATinyPivotByRows", "1e-10 1e300\n1 1\n", "1 1\n", "--report --pivoting partial",
         "condition estimate (rows scaled, 1-norm): 4 (from the factors of a classic elimination of the scaled rows "
         "with partial pivoting: those that gave x broke down)\n",
         ""},
        {"FactorsThatHeld", "1e-20 1 1\n1 1 2\n1 2 1\n", "2 4 4\n", "--report --pivoting partial",
         "condition estimate (rows scaled, 1-norm): 7.5\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TempFolder::Write("m.dat", c.matrix);
        TempFolder::Write("s.dat", c.column);
        const Result r = Solve(c.arguments);
        EXPECT_NE(r.err.find(c.condition), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("condition estimate (rows scaled, 1-norm): 1.#INF"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("reciprocal condition: 0\n"), std::string::npos) << r.err;
        if (*c.warned) {
            EXPECT_NE(r.err.find(c.warned), std::string::npos) << r.err;
        }
    }
}

// Without -n, files of random counts of numbers in random layouts: solved
// exactly when the matrix file holds the square of the column file's count,
// refused with both counts otherwise.
TEST(UntrustedResult, TheOrderFromTheColumnFileFitsOrIsRefused)
{
    std::mt19937 random(9);
    for (int k = 0; k < 40; ++k) {
        const int order = static_cast<int>(random() % 5);
        const int squares[] = {order * order, order * order + 1, order * order - 1, static_cast<int>(random() % 30)};
        const int count = std::max(0, squares[random() % 4]);
        const auto numbers = [&](int howMany) {
            std::string text;
            for (int i = 0; i < howMany; ++i)
                text += std::to_string(static_cast<int>(random() % 19) - 9) + (random() % 3 ? " " : "\n");
            return text;
        };
        SCOPED_TRACE("order " + std::to_string(order) + ", matrix numbers " + std::to_string(count));
        TempFolder folder;
        TempFolder::Write("m.dat", numbers(count));
        TempFolder::Write("s.dat", numbers(order));
        const Result r = Solve("");
        if (count == order * order) {
            EXPECT_TRUE(r.status == 0 || r.status == 3) << r.err;
            EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
            std::size_t lines = 0;
            for (const char c : TempFolder::Read("solution.dat"))
                lines += c == '\n';
            EXPECT_EQ(lines, static_cast<std::size_t>(order));
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(" holds " + std::to_string(count) + (count == 1 ? " number" : " numbers") +
                                 " and the column file"),
                      std::string::npos)
                << r.err;
            EXPECT_FALSE(std::filesystem::exists("solution.dat"));
        }
    }
}

} // namespace

// Hilbert's matrix of order 10 (condition 1.7e13 with its rows scaled):
// the method's x is told to be wrong from about its 4th digit; pivot rows
// chosen by size with refinement reach its last bit, and say nothing.
TEST(UntrustedResult, IllConditionedSystemSaysWhichDigitsToTrust)
{
    TempFolder folder;
    std::string matrix, column;
    char number[40];
    for (int i = 0; i < 10; ++i) {
        double sum = 0;
        for (int j = 0; j < 10; ++j) {
            std::snprintf(number, sizeof number, "%.17g ", 1.0 / (i + j + 1));
            matrix += number;
            sum += 1.0 / (i + j + 1);
        }
        matrix += "\n";
        std::snprintf(number, sizeof number, "%.17g\n", sum);
        column += number;
    }
    TempFolder::Write("m.dat", matrix);
    TempFolder::Write("s.dat", column);
    const auto method = Solve("");
    EXPECT_EQ(method.status, 0);
    EXPECT_EQ(method.err.rfind("tarvex-solve: warning: x may be wrong from its 4th significant digit: its estimated "
                               "relative error is up to ",
                               0),
              0u)
        << method.err;
    EXPECT_NE(method.err.find("the condition of the matrix with its rows scaled is 1.72e+013\n"), std::string::npos)
        << method.err;
    const auto refined = Solve("--pivoting partial --refine --report");
    EXPECT_EQ(refined.status, 0);
    EXPECT_EQ(refined.err.find("warning"), std::string::npos) << refined.err;
    EXPECT_NE(refined.err.find("method: pivot rows chosen by size (--pivoting partial)\n"), std::string::npos);
    EXPECT_NE(refined.err.find("refinement: "), std::string::npos);
    EXPECT_NE(refined.err.find("error bound ||x - x*||/||x||: 2.22045e-016\n"), std::string::npos) << refined.err;
}
