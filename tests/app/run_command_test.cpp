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
    dialog.m_discrepancy = 5.0f;
    RunModal(dialog, [&] {
        EXPECT_EQ(FieldText(dialog, IDC_DISCREPANCY), "5");
        PressKey(Qt::Key_Tab);
        ASSERT_EQ(FocusedControlId(), IDC_RUN);
        PressKey(Qt::Key_Space);
        EXPECT_EQ(FieldText(dialog, IDC_DISCREPANCY), "0");
        EXPECT_EQ(FieldText(dialog, IDC_DIMENSION), "3");
        EXPECT_EQ(FieldText(dialog, IDC_MATRIX_FILE), "m.dat");
    });
    EXPECT_TRUE(boxes.Boxes().empty());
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
    const float expected = RunComputation("a.dat", "b.dat", "y.dat", 3);
    EXPECT_EQ(shown, FormatFieldFloat(expected, 6));
    EXPECT_EQ(dialog.m_discrepancy, expected);
    EXPECT_EQ(TempFolder::Read("x.dat"), TempFolder::Read("y.dat"));
}

TEST(RunCommand, AFileErrorIsShownWithTheStopIconAndTheDialogStaysUsable)
{
    TempFolder folder;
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
        EXPECT_EQ(FieldText(dialog, IDC_DISCREPANCY), "5");
        EXPECT_TRUE(dialog.GetSafeHwnd()->isVisible());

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
        SetField(dialog, IDC_DIMENSION, "10001");
        Click(dialog, IDC_RUN);
        EXPECT_EQ(FieldText(dialog, IDC_DISCREPANCY), "0");
    });
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Please enter an integer between 0 and 10000."});
    EXPECT_TRUE(folder.Entries().empty()); // no file opened or created
}

TEST(RunCommand, ANonFiniteDiscrepancyStopsTheNextRunUntilReplaced)
{
    TempFolder folder;
    TempFolder::Write("m.dat", "0 0 0 0 0 0 0 0 0");
    TempFolder::Write("s.dat", "1 1 1");
    MessageBoxRecorder boxes;
    CEquationDlg dialog;
    RunModal(dialog, [&] {
        Click(dialog, IDC_RUN);
        ASSERT_TRUE(boxes.Boxes().empty()) << boxes.Boxes()[0].text;
        const std::string shown = FieldText(dialog, IDC_DISCREPANCY);
        float parsed = 0;
        EXPECT_FALSE(ParseFieldFloat(shown, parsed)) << shown;

        TempFolder::Write("m.dat", "1 0 0 0 1 0 0 0 1");
        Click(dialog, IDC_RUN);
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Please enter a number."});
        EXPECT_TRUE(FocusedAndSelected(dialog, IDC_DISCREPANCY));
        EXPECT_EQ(FieldText(dialog, IDC_DISCREPANCY), shown);

        SetField(dialog, IDC_DISCREPANCY, "0");
        Click(dialog, IDC_RUN);
        EXPECT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(FieldText(dialog, IDC_DISCREPANCY), "0");
    });
    EXPECT_EQ(Words(TempFolder::Read("solution.dat")), (std::vector<std::string>{"1", "1", "1"}));
}
