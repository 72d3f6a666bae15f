#include "dialog_fields.h"
#include "message_box_recorder.h"
#include "modal_script.h"

#include "app/equation_app.h"
#include "app/equation_dlg.h"
#include "app/resource.h"
#include "platform/resource_script.h"
#include "platform/system_menu.h"
#include "platform/win_app.h"
#include "platform/window_constants.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QImage>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include <optional>
#include <vector>

using namespace tarvex;
using namespace tarvex::test;

namespace {

const char kIntegerMessage[] = "Please enter an integer.";
const char kIntegerRangeMessage[] = "Please enter an integer between 0 and 10000.";
const char kNumberMessage[] = "Please enter a number.";
const char kNumberRangeMessage[] = "Please enter a number between 0 and 1e+013.";

// What pressing Enter in a field did: the dialog's result and members, the
// boxes shown and, when the dialog stayed open, where the focus was.
struct EnterOutcome {
    int result = 0;
    std::vector<std::string> boxes;
    bool focusedAndSelected = false;
};

// Sets the field's text and presses Enter in it; Escape ends a dialog that
// stays open.
EnterOutcome EnterInField(CEquationDlg& dialog, int id, const std::string& text)
{
    MessageBoxRecorder boxes;
    EnterOutcome outcome;
    outcome.result = RunModal(dialog, [&] {
        SetField(dialog, id, text);
        Field(dialog, id)->setFocus();
        Field(dialog, id)->deselect();
        PressKey(Qt::Key_Return);
        if (dialog.GetSafeHwnd()->isVisible()) {
            outcome.focusedAndSelected = FocusedAndSelected(dialog, id);
            PressKey(Qt::Key_Escape);
        }
    });
    outcome.boxes = boxes.Texts();
    return outcome;
}

} // namespace

TEST(EquationDlg, OpensWithTheInitialValuesAndTheFocusOnClose)
{
    CEquationDlg dialog;
    RunModal(dialog, [&] {
        QDialog* window = dialog.GetSafeHwnd();
        EXPECT_EQ(window->windowTitle(), "Tarvex");
        EXPECT_EQ(FieldText(dialog, IDC_DIMENSION), "3");
        EXPECT_EQ(FieldText(dialog, IDC_MATRIX_FILE), "m.dat");
        EXPECT_EQ(FieldText(dialog, IDC_COLUMN_FILE), "s.dat");
        EXPECT_EQ(FieldText(dialog, IDC_SOLUTION_FILE), "solution.dat");
        EXPECT_EQ(FieldText(dialog, IDC_DISCREPANCY), "0");
        EXPECT_EQ(FocusedControlId(), IDCANCEL);
        EXPECT_FALSE(window->windowIcon().isNull());
        EXPECT_EQ(window->minimumSize(), window->maximumSize()); // not resizable
        CMenu* menu = dialog.GetSystemMenu(false);
        ASSERT_NE(menu, nullptr);
        const int count = menu->GetMenuItemCount();
        ASSERT_GE(count, 3);
        EXPECT_EQ(menu->GetMenuItemID(count - 2), 0); // a separator
        EXPECT_EQ(menu->GetMenuItemID(count - 1), static_cast<int>(IDM_ABOUTBOX));
        EXPECT_EQ(menu->GetMenuString(count - 1), "&About Tarvex...");
    });
}

TEST(EquationDlg, TabAndShiftTabFollowTheTemplateOrder)
{
    const std::vector<int> forward = {IDC_RUN,       IDC_MATRIX_FILE, IDC_COLUMN_FILE, IDC_SOLUTION_FILE,
                                      IDC_DISCREPANCY, IDC_DIMENSION, IDC_ABOUT,       IDCANCEL};
    const std::vector<int> backward = {IDC_ABOUT,         IDC_DIMENSION,   IDC_DISCREPANCY, IDC_SOLUTION_FILE,
                                       IDC_COLUMN_FILE,   IDC_MATRIX_FILE, IDC_RUN,         IDCANCEL};
    CEquationDlg dialog;
    std::vector<int> seenForward, seenBackward;
    RunModal(dialog, [&] {
        for (std::size_t i = 0; i < forward.size(); ++i) {
            PressKey(Qt::Key_Tab);
            seenForward.push_back(FocusedControlId());
        }
        for (std::size_t i = 0; i < backward.size(); ++i) {
            PressKey(Qt::Key_Backtab, Qt::ShiftModifier);
            seenBackward.push_back(FocusedControlId());
        }
    });
    EXPECT_EQ(seenForward, forward);
    EXPECT_EQ(seenBackward, backward);
}

TEST(EquationDlg, EnterAtOnceAfterOpeningPressesCloseAndEndsTheProgram)
{
    MessageBoxRecorder boxes;
    bool closedByEnter = false;
    WhenNextWindowOpens([&](QWidget& window) {
        PressKey(Qt::Key_Return);
        closedByEnter = !window.isVisible();
    });
    EXPECT_FALSE(AfxGetApp()->InitInstance());
    EXPECT_TRUE(closedByEnter);
    EXPECT_EQ(AfxGetApp()->m_pMainWnd, nullptr);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(EquationDlg, DimensionField)
{
    struct Case {
        std::string text;
        std::optional<int> value; // nullopt: refused with the message
        const char* message;
    };
    // clang-format off
    const Case cases[] = {
        {"0",                        0,            nullptr},
        {"10000",                    10000,        nullptr},
        {" 12 ",                     12,           nullptr},
        {std::string(31, '0') + "5", 0,            nullptr},
        {"10001",                    std::nullopt, kIntegerRangeMessage},
        {"-1",                       std::nullopt, kIntegerRangeMessage},
        {"99999999999",              std::nullopt, kIntegerRangeMessage},
        {"+0",                       std::nullopt, kIntegerMessage},
        {"-0",                       std::nullopt, kIntegerMessage},
        {"",                         std::nullopt, kIntegerMessage},
        {"12a",                      std::nullopt, kIntegerMessage},
        {"3.0",                      std::nullopt, kIntegerMessage},
        {"0x10",                     std::nullopt, kIntegerMessage},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE('"' + std::string(c.text) + '"');
        CEquationDlg dialog;
        const EnterOutcome outcome = EnterInField(dialog, IDC_DIMENSION, c.text);
        if (c.value) {
            EXPECT_EQ(outcome.result, IDOK);
            EXPECT_EQ(dialog.m_dimension, *c.value);
            EXPECT_TRUE(outcome.boxes.empty());
        } else {
            EXPECT_EQ(outcome.result, IDCANCEL);
            EXPECT_EQ(outcome.boxes, std::vector<std::string>{c.message});
            EXPECT_TRUE(outcome.focusedAndSelected);
            // The range step looks at the value the field step has taken.
            if (c.message == kIntegerMessage) {
                EXPECT_EQ(dialog.m_dimension, 3);
            }
        }
    }
}

TEST(EquationDlg, DiscrepancyField)
{
    struct Case {
        std::string text;
        std::optional<float> value;
        const char* message;
    };
    // clang-format off
    const Case cases[] = {
        {".5",      0.5f,         nullptr},
        {"2d3",     2000.0f,      nullptr},
        {"1e13",    1e13f,        nullptr},
        {"0.0",     0.0f,         nullptr},
        {"-1",      std::nullopt, kNumberRangeMessage},
        {"2e13",    std::nullopt, kNumberRangeMessage},
        {"1e400",   std::nullopt, kNumberRangeMessage},
        {"abc",     std::nullopt, kNumberMessage},
        {".0",      std::nullopt, kNumberMessage},
        {"1e-400",  std::nullopt, kNumberMessage},
        {"1e",      std::nullopt, kNumberMessage},
        {"nan",     std::nullopt, kNumberMessage},
        {"inf",     std::nullopt, kNumberMessage},
        // Near the texts the program writes for infinities and NaNs, but none.
        {"1.#IND",  std::nullopt, kNumberMessage},
        {"1.#inf",  std::nullopt, kNumberMessage},
        {"+1.#INF", std::nullopt, kNumberMessage},
        {"1.#INF0", std::nullopt, kNumberMessage},
        {"1.#INF x", std::nullopt, kNumberMessage},
        {"-1.#IND-1.#IND", std::nullopt, kNumberMessage},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE('"' + std::string(c.text) + '"');
        CEquationDlg dialog;
        dialog.m_discrepancy = 7.0f;
        const EnterOutcome outcome = EnterInField(dialog, IDC_DISCREPANCY, c.text);
        if (c.value) {
            EXPECT_EQ(outcome.result, IDOK);
            EXPECT_EQ(dialog.m_discrepancy, *c.value);
            EXPECT_TRUE(outcome.boxes.empty());
        } else {
            EXPECT_EQ(outcome.boxes, std::vector<std::string>{c.message});
            EXPECT_TRUE(outcome.focusedAndSelected);
            // The range steps take the value before they look at it.
            if (c.message == kNumberMessage) {
                EXPECT_EQ(dialog.m_discrepancy, 7.0f);
            }
        }
    }
}

TEST(EquationDlg, DiscrepancyFieldTakesBackWhatTheProgramWritesForInfinitiesAndNaNs)
{
    struct Case {
        const char* text;
        std::uint32_t bits; // of the float the member receives
    };
    // clang-format off
    const Case cases[] = {
        {"1.#INF",       0x7F800000u},
        {"-1.#INF",      0xFF800000u},
        {"-1.#IND",      0xFFC00000u},
        {"1.#QNAN",      0x7FC00000u},
        {"-1.#QNAN",     0xFFC00001u},
        {"1.#SNAN",      0x7FA00000u},
        {"-1.#SNAN",     0xFFA00000u},
        {" \t-1.#IND \t", 0xFFC00000u},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE('"' + std::string(c.text) + '"');
        CEquationDlg dialog;
        dialog.m_discrepancy = 7.0f;
        // Enter in a field: the whole transfer with its range checks.
        const EnterOutcome outcome = EnterInField(dialog, IDC_DISCREPANCY, c.text);
        EXPECT_EQ(outcome.result, IDOK);
        EXPECT_TRUE(outcome.boxes.empty());
        EXPECT_EQ(std::bit_cast<std::uint32_t>(dialog.m_discrepancy), c.bits);
    }
}

TEST(EquationDlg, OnlyTheFirstFailingStepIsReported)
{
    MessageBoxRecorder boxes;
    CEquationDlg dialog;
    RunModal(dialog, [&] {
        SetField(dialog, IDC_MATRIX_FILE, "a.dat");
        SetField(dialog, IDC_DIMENSION, "many");
        SetField(dialog, IDC_DISCREPANCY, "lots");
        Click(dialog, IDC_RUN);
        EXPECT_TRUE(FocusedAndSelected(dialog, IDC_DIMENSION));
        EXPECT_EQ(FieldText(dialog, IDC_DISCREPANCY), "lots");
    });
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kIntegerMessage});
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].flags, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(boxes.Boxes()[0].caption, AfxGetApp()->m_pszAppName);
    // Earlier steps have taken their values, later ones have not.
    EXPECT_EQ(dialog.m_matrixFile, "a.dat");
    EXPECT_EQ(dialog.m_dimension, 3);
}

TEST(EquationDlg, EscapeCloseAndTheWindowsCloseEndWithoutAnyMessage)
{
    struct Way {
        const char* name;
        std::function<void(CEquationDlg&)> close;
    };
    const Way ways[] = {
        {"Escape", [](CEquationDlg&) { PressKey(Qt::Key_Escape); }},
        {"Close", [](CEquationDlg& d) { Click(d, IDCANCEL); }},
        {"the window's close", [](CEquationDlg& d) { d.GetSafeHwnd()->close(); }},
        {"Alt+F4", [](CEquationDlg&) { PressKey(Qt::Key_F4, Qt::AltModifier); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        MessageBoxRecorder boxes;
        CEquationDlg dialog;
        const int result = RunModal(dialog, [&] {
            SetField(dialog, IDC_DIMENSION, "abc");
            SetField(dialog, IDC_DISCREPANCY, "-5");
            Field(dialog, IDC_DIMENSION)->setFocus();
            way.close(dialog);
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_TRUE(boxes.Boxes().empty());
        EXPECT_EQ(dialog.m_dimension, 3);
    }
}

TEST(EquationDlg, EnterInAFieldWithValidValuesEndsTheDialog)
{
    CEquationDlg dialog;
    const EnterOutcome outcome = EnterInField(dialog, IDC_SOLUTION_FILE, "x.dat");
    EXPECT_EQ(outcome.result, IDOK);
    EXPECT_EQ(dialog.m_solutionFile, "x.dat");
}

TEST(EquationDlg, FileNameFieldsRefuseA256thCharacter)
{
    const std::string full(255, 'f');
    CEquationDlg dialog;
    RunModal(dialog, [&] {
        for (int id : {IDC_MATRIX_FILE, IDC_COLUMN_FILE, IDC_SOLUTION_FILE}) {
            SetField(dialog, id, full);
            Field(dialog, id)->setFocus();
            Field(dialog, id)->end(false);
            TypeText("g");
            EXPECT_EQ(FieldText(dialog, id), full) << id;
            SetField(dialog, id, std::string(250, 'f'));
            Field(dialog, id)->end(false);
            QApplication::clipboard()->setText("0123456789");
            PressKey(Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(FieldText(dialog, id), std::string(250, 'f') + "01234") << id;
        }
        // The dimension field has no limit of its own.
        SetField(dialog, IDC_DIMENSION, std::string(300, ' ') + "3");
        EXPECT_EQ(FieldText(dialog, IDC_DIMENSION).size(), 301u);
    });
}

TEST(EquationDlg, ALongerNameFromTheProgramIsShownWholeAndRefusedByTheLengthStep)
{
    MessageBoxRecorder boxes;
    CEquationDlg dialog;
    dialog.m_columnFile = std::string(300, 'c');
    RunModal(dialog, [&] {
        EXPECT_EQ(FieldText(dialog, IDC_COLUMN_FILE).size(), 300u);
        Click(dialog, IDC_RUN);
        EXPECT_TRUE(FocusedAndSelected(dialog, IDC_COLUMN_FILE));
    });
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Please enter no more than 255 characters."});
}

TEST(EquationDlg, ValuesOutOfRangeAreShownWithoutAMessage)
{
    MessageBoxRecorder boxes;
    CEquationDlg dialog;
    dialog.m_dimension = -4;
    dialog.m_discrepancy = 1234567.0f;
    RunModal(dialog, [&] {
        EXPECT_EQ(FieldText(dialog, IDC_DIMENSION), "-4");
        EXPECT_EQ(FieldText(dialog, IDC_DISCREPANCY), "1.23457e+006");
        dialog.m_discrepancy = 1.5e-10f;
        dialog.UpdateData(false);
        EXPECT_EQ(FieldText(dialog, IDC_DISCREPANCY), "1.5e-010");
    });
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(EquationDlg, HelpKeyAsksForTheMainDialogsTopic)
{
    MessageBoxRecorder boxes;
    CEquationDlg dialog;
    AfxGetApp()->m_pMainWnd = &dialog;
    RunModal(dialog, [&] {
        PressKey(Qt::Key_F1);
        PressKey(Qt::Key_F1, Qt::ShiftModifier);
        EXPECT_TRUE(dialog.GetSafeHwnd()->isVisible());
    });
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find(AfxGetApp()->m_pszHelpFilePath), std::string::npos);
    EXPECT_NE(boxes.Boxes()[0].text.find("0x20066"), std::string::npos);
    EXPECT_EQ(AfxGetApp()->m_pMainWnd, nullptr); // cleared when the window went
}

TEST(EquationDlg, AMinimisedWindowPaintsItsIconInTheMiddle)
{
    CEquationDlg dialog;
    RunModal(dialog, [&] {
        QDialog* window = dialog.GetSafeHwnd();
        window->showMinimized();
        ASSERT_TRUE(dialog.IsIconic());
        QImage painted(window->size(), QImage::Format_RGB32);
        painted.fill(Qt::magenta);
        window->render(&painted, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        const QImage icon = LoadResourceIconImage(IDR_MAINFRAME, 32).convertToFormat(QImage::Format_RGB32);
        const QPoint corner((window->width() - 32 + 1) / 2, (window->height() - 32 + 1) / 2);
        EXPECT_EQ(painted.copy(QRect(corner, QSize(32, 32))), icon);
        EXPECT_NE(painted.pixelColor(0, 0), QColor(Qt::magenta)); // the background was erased
        window->showNormal();
    });
}
