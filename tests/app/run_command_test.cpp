#include "dialog_fields.h"
#include "message_box_recorder.h"
#include "modal_script.h"
#include "temp_folder.h"

#include "app/equation_dlg.h"
#include "app/resource.h"
#include "platform/ddx_conversions.h"
#include "platform/window_constants.h"
#include "run/run_computation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

using namespace tarvex;
using namespace tarvex::test;

namespace {

// The numbers of a text file, one word each.
std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    // Splitting at white space makes the comparison independent of the line ends, including the
    // carriage returns in the solution file.
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

} // namespace

TEST(RunCommand, TabThenSpaceOnRunSolvesTheSystemInTheWorkingFolder)
{
    TempFolder folder;
    TempFolder::Write("m.dat", "2 0 0\n0 2 0\n0 0 2\n");
    TempFolder::Write("s.dat", "2\n4\n6\n");
    MessageBoxRecorder boxes;
    CEquationDlg dialog;
    // A value the run cannot produce here, so that the change from "5" to "0" proves that Run
    // updated the field.
    dialog.m_discrepancy = 5.0f;
    RunModal(dialog, [&] {
        EXPECT_EQ(FieldText(dialog, IDC_DISCREPANCY), "5");
        PressKey(Qt::Key_Tab);
        // Space presses whatever has the focus, so the script stops here if Tab did not reach Run.
        ASSERT_EQ(FocusedControlId(), IDC_RUN);
        PressKey(Qt::Key_Space);
        EXPECT_EQ(FieldText(dialog, IDC_DISCREPANCY), "0");
        EXPECT_EQ(FieldText(dialog, IDC_DIMENSION), "3");
        EXPECT_EQ(FieldText(dialog, IDC_MATRIX_FILE), "m.dat");
    });
    EXPECT_TRUE(boxes.Boxes().empty());
    // Twice the identity matrix with the column 2, 4, 6 gives 1, 2, 3 exactly, hence a discrepancy
    // of 0.
    EXPECT_EQ(Words(TempFolder::Read("solution.dat")), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(dialog.m_discrepancy, 0.0f);
}

TEST(RunCommand, ShowsTheDiscrepancyTheRunReturns)
{
    TempFolder folder;
    TempFolder::Write("a.dat", "4 1 2\n1 5 1\n2 1 6\n");
    TempFolder::Write("b.dat", "0.1\n0.2\n0.3\n");
    MessageBoxRecorder boxes;
    CEquationDlg dialog;
    std::string shown;
    RunModal(dialog, [&] {
        SetField(dialog, IDC_MATRIX_FILE, "a.dat");
        SetField(dialog, IDC_COLUMN_FILE, "b.dat");
        SetField(dialog, IDC_SOLUTION_FILE, "x.dat");
        Click(dialog, IDC_RUN);
        shown = FieldText(dialog, IDC_DISCREPANCY);
    });
    EXPECT_TRUE(boxes.Boxes().empty());
    // Repeats the computation outside the dialog on the same input, with order 3 as the dialog has
    // by default. It writes to y.dat so that the dialog's x.dat survives for the comparison below.
    const float expected = RunComputation("a.dat", "b.dat", "y.dat", 3);
    EXPECT_EQ(shown, FormatFieldFloat(expected, 6));
    // Exact equality is meant: the same computation on the same files must give the same float,
    // while the field shows only its formatted text.
    EXPECT_EQ(dialog.m_discrepancy, expected);
    EXPECT_EQ(TempFolder::Read("x.dat"), TempFolder::Read("y.dat"));
}

TEST(RunCommand, AFileErrorIsShownWithTheStopIconAndTheDialogStaysUsable)
{
    TempFolder folder;
    // The matrix file is left out on purpose, so the first run fails on opening it.
    TempFolder::Write("s.dat", "1 2 3");
    MessageBoxRecorder boxes;
    CEquationDlg dialog;
    dialog.m_discrepancy = 5.0f;
    RunModal(dialog, [&] {
        Click(dialog, IDC_RUN);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        // The dialog may have been started from a menu, in a folder the
        // user did not choose: the message says which folder it looked in.
        EXPECT_EQ(boxes.Boxes()[0].text,
                  TempFolder::Here("Cannot open the matrix file \"m.dat\"{here}: No such file or directory."));
        EXPECT_EQ(boxes.Boxes()[0].flags, MB_OK | MB_ICONSTOP);
        // The failed run must not touch the earlier result.
        EXPECT_EQ(FieldText(dialog, IDC_DISCREPANCY), "5");
        EXPECT_TRUE(dialog.GetSafeHwnd()->isVisible());

        // Supplies the missing file while the dialog is still open. With the identity matrix the
        // solution equals the column.
        TempFolder::Write("m.dat", "1 0 0 0 1 0 0 0 1");
        Click(dialog, IDC_RUN);
        EXPECT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(FieldText(dialog, IDC_DISCREPANCY), "0");
    });
    EXPECT_EQ(Words(TempFolder::Read("solution.dat")), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(RunCommand, ARefusedValueRunsNothing)
{
    TempFolder folder;
    MessageBoxRecorder boxes;
    CEquationDlg dialog;
    RunModal(dialog, [&] {
        // One above the upper limit that the message names.
        SetField(dialog, IDC_DIMENSION, "10001");
        Click(dialog, IDC_RUN);
        EXPECT_EQ(FieldText(dialog, IDC_DISCREPANCY), "0");
    });
    // With no data files in the folder, a run that had started would have complained about the
    // matrix file instead. This single text shows that the value was refused first.
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Please enter an integer between 0 and 10000."});
    EXPECT_TRUE(folder.Entries().empty()); // no file opened or created
}

TEST(RunCommand, AnOutOfRangeDiscrepancyTypedStillStopsTheRun)
{
    TempFolder folder;
    TempFolder::Write("m.dat", "1 0 0 0 1 0 0 0 1");
    TempFolder::Write("s.dat", "1 1 1");
    MessageBoxRecorder boxes;
    CEquationDlg dialog;
    RunModal(dialog, [&] {
        SetField(dialog, IDC_DISCREPANCY, "1e400"); // an infinity, but not the program's text
        Click(dialog, IDC_RUN);
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Please enter a number between 0 and 1e+013."});
        EXPECT_TRUE(FocusedAndSelected(dialog, IDC_DISCREPANCY));
    });
    EXPECT_FALSE(std::filesystem::exists("solution.dat"));
}

struct WarningCase {
    const char* name;
    const char* dimension;
    const char* matrix;
    const char* column;
    const char* shown; // the discrepancy field when the box opens
    // Null where the run must open no box.
    const char* warning;
};

// clang-format off
const WarningCase kWarningCases[] = {
    {"Singular", "2", "1 1 1 1", "1 2", "-1.#IND",
     "The matrix is singular: after 1 step no non-zero pivot is left in column 2."},
    {"BeyondTheDoubleRange", "2", "1 1e400 1 1", "1 2", "-1.#IND",
     "The matrix file holds 1e400 at row 1, column 2, beyond the double range: it reads as infinity."},
    // The method's failure on a system it cannot solve, but pivot rows
    // chosen by size can: the remedy named is tarvex-solve's.
    {"Inaccurate", "2", "1e-20 1 1 1", "1 2", "1",
     "The solution is inaccurate: its backward error eta is 0.252, above 1e-008; the smallest pivot is 1e-020, at "
     "step 1, and since rows are exchanged only where a pivot is exactly zero, a small pivot is kept and magnifies "
     "the rounding errors; tarvex-solve --pivoting partial --refine solves it.\n"
     "The solution x may be wrong from its 1st significant digit: its estimated relative error is up to 1, far "
     "beyond what the condition of the matrix with its rows scaled, 2, explains: the method failed, not the "
     "problem."},
    {"FailureToldByItsDiscrepancy", "2", "1e-300 1 1 1e-300", "1 2", "1.#INF",
     "The discrepancy, the sum of squares of A x - b, is beyond the double range: it shows as 1.#INF.\n"
     "The solution x may be wrong from its 1st significant digit: its estimated relative error is up to 1, far "
     "beyond what the condition of the matrix with its rows scaled, 1, explains: the method failed, not the problem; "
     "tarvex-solve --pivoting partial --refine solves it."},
    // A zero pivot left after a tiny one, in a matrix of condition 7.5:
    // the method's breakdown, not a singular matrix.
    {"Breakdown", "3", "1e-20 1 1 1 1 2 1 2 1", "2 4 4", "-1.#IND",
     "The method broke down: a zero pivot was left at step 3 after a pivot of 1e-020 at step 1 (relative to its "
     "row) and a growth of the elements by 5e+019; the matrix is not singular (its estimated condition is 7.5), and "
     "tarvex-solve --pivoting partial --refine solves it."},
    // Magic square of order 4: its pivots are rounding errors, not zeros.
    {"SingularToWorkingPrecision", "4", "16 2 3 13 5 11 10 8 9 7 6 12 4 14 15 1", "34 34 34 34", "4.03897e-028",
     "The matrix is singular to working precision: its estimated reciprocal condition is 5.74e-018, below the "
     "machine epsilon 2.22e-016, so x is not usable."},
    // x finite, its rounding errors squared beyond the double range.
    {"DiscrepancyBeyondTheRange", "3", "7 3 0 5 11 0 0 0 1", "1e300 3e299 1", "1.#INF",
     "The discrepancy, the sum of squares of A x - b, is beyond the double range: it shows as 1.#INF."},
    // The dialog's order is typed: numbers beyond it are ignored, as ever.
    {"UnusedNumbers", "1", "2 9 9", "6 7", "0", nullptr},
};
// clang-format on

// The next run then takes the discrepancy field as the run left it, an
// infinity or a NaN included.
TEST(RunCommand, AResultThatCannotBeUsedIsToldAfterItsDiscrepancyIsShown)
{
    for (const WarningCase& c : kWarningCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TempFolder::Write("m.dat", c.matrix);
        TempFolder::Write("s.dat", c.column);
        MessageBoxRecorder boxes;
        CEquationDlg dialog;
        std::string shownWithTheBox;
        boxes.onBox = [&](const MessageBoxRequest&) { shownWithTheBox = FieldText(dialog, IDC_DISCREPANCY); };
        bool solutionWritten = false;
        RunModal(dialog, [&] {
            SetField(dialog, IDC_DIMENSION, c.dimension);
            Click(dialog, IDC_RUN);
            EXPECT_EQ(FieldText(dialog, IDC_DISCREPANCY), c.shown);
            EXPECT_TRUE(dialog.GetSafeHwnd()->isVisible());
            // The solution is written all the same.
            solutionWritten = std::filesystem::exists("solution.dat");

            SetField(dialog, IDC_DIMENSION, "1");
            TempFolder::Write("m.dat", "2");
            TempFolder::Write("s.dat", "4");
            const std::size_t before = boxes.Boxes().size();
            Click(dialog, IDC_RUN);
            EXPECT_EQ(boxes.Boxes().size(), before) << boxes.Texts().back();
            EXPECT_EQ(FieldText(dialog, IDC_DISCREPANCY), "0");
        });
        EXPECT_TRUE(solutionWritten);
        EXPECT_EQ(Words(TempFolder::Read("solution.dat")), std::vector<std::string>{"2"});
        if (!c.warning) {
            EXPECT_TRUE(boxes.Boxes().empty());
            continue;
        }
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, c.warning);
        EXPECT_EQ(boxes.Boxes()[0].flags, MB_OK | MB_ICONEXCLAMATION);
        EXPECT_EQ(shownWithTheBox, c.shown);
    }
}
