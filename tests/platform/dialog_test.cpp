/*
 * Runs SampleDlg through its modal loop and checks what DoModal returns, which members changed and
 * which message boxes were raised. RunModal queues a script that clicks and presses keys once the
 * window is up. Where boxes matter, a MessageBoxRecorder created before the dialog answers them at
 * once, so a reported error does not hold up the loop. State that exists only with the window,
 * such as visibility, is read inside the script; results and recorded boxes are mostly checked
 * after the loop has ended.
 */
#include "message_box_recorder.h"
#include "modal_script.h"
#include "sample_dialog.h"

#include "platform/system_menu.h"
#include "platform/user_exception.h"
#include "platform/win_app.h"
#include "platform/window_constants.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

using namespace tarvex;
using namespace tarvex::test;

namespace {

// Gives null when the id belongs to a control that is not a line edit. The tests dereference the
// result directly, so pass only ids of edit fields.
QLineEdit* Edit(CDialog& dialog, int id) { return qobject_cast<QLineEdit*>(dialog.GetDlgItem(id)); }

void Click(CDialog& dialog, int id)
{
    // The click is delivered synchronously: the button's handler has run by the time this returns.
    QTest::mouseClick(qobject_cast<QPushButton*>(dialog.GetDlgItem(id)), Qt::LeftButton);
}

} // namespace

TEST(Dialog, DoModalWithoutTemplateReturnsMinusOne)
{
    // 4711 is in no installed template; the suite's script holds only IDD_SAMPLE (500).
    CDialog missing(4711);
    EXPECT_EQ(missing.DoModal(), -1);
    EXPECT_EQ(missing.GetSafeHwnd(), nullptr);
}

TEST(Dialog, ExceptionsOfAHandlerAreReportedAndTheDialogGoesOn)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::vector<std::string> texts;
        unsigned flags;
    };
    // An empty what() and a thrown int both end in the internal error text. CUserException expects
    // no box, so its flags value is a filler that is not compared.
    const Case cases[] = {
        {"allocation", [] { throw std::bad_alloc(); }, {"Out of memory."}, MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL},
        {"with text", [] { throw std::runtime_error("Cannot read m.dat: no such file."); },
         {"Cannot read m.dat: no such file."}, MB_OK | MB_ICONSTOP},
        {"empty text", [] { throw std::runtime_error(""); }, {"Internal application error."}, MB_OK | MB_ICONSTOP},
        {"not an exception", [] { throw 42; }, {"Internal application error."}, MB_OK | MB_ICONSTOP},
        {"already told", [] { throw CUserException(); }, {}, 0},
    };
    for (const Case& c : cases) {
        // A new recorder and dialog for each case, so box 0 below belongs to this case alone.
        MessageBoxRecorder boxes;
        SampleDlg dialog;
        dialog.onGo = c.fail;
        bool openAfter = false;
        RunModal(dialog, [&] {
            Click(dialog, IDC_GO);
            // Must be read inside the script, because RunModal closes whatever is still open as
            // soon as the script returns.
            openAfter = dialog.GetSafeHwnd()->isVisible();
        });
        EXPECT_EQ(boxes.Texts(), c.texts) << c.name;
        // The silent case records nothing, and indexing an empty vector would be undefined.
        if (!boxes.Boxes().empty()) {
            EXPECT_EQ(boxes.Boxes()[0].flags, c.flags) << c.name;
        }
        EXPECT_TRUE(openAfter) << c.name;
    }
}

TEST(Dialog, ExchangeWithAMissingControlFailsWithAMessage)
{
    MessageBoxRecorder boxes;
    SampleDlg dialog;
    dialog.m_missingControl = 4242;
    // Starts as true so that the false expected below can only come from UpdateData.
    bool updated = true;
    RunModal(dialog, [&] { updated = dialog.UpdateData(true); });
    EXPECT_FALSE(updated);
    ASSERT_EQ(boxes.Boxes().size(), 2u); // opening (into the fields) and the transfer back
    EXPECT_EQ(boxes.Boxes()[1].text, "The dialog has no edit field 4242.");
    EXPECT_EQ(boxes.Boxes()[1].flags, MB_OK | MB_ICONEXCLAMATION);
}

TEST(Dialog, EnterInAFieldPressesTheDefaultButton)
{
    MessageBoxRecorder boxes;
    SampleDlg dialog;
    const int result = RunModal(dialog, [&] {
        Edit(dialog, IDC_COUNT)->setFocus();
        // 4 lies within the 1 to 5 that DoDataExchange accepts, so OK closes the dialog and
        // m_count goes from 2 to 4.
        Edit(dialog, IDC_COUNT)->setText("4");
        PressKey(Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_count, 4);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(Dialog, EnterOnAFocusedButtonPressesThatButton)
{
    SampleDlg dialog;
    int pressed = 0;
    dialog.onGo = [&] { ++pressed; };
    const int result = RunModal(dialog, [&] {
        EXPECT_EQ(FocusedControlId(), IDC_GO); // the first control in tab order
        // The handler leaves the dialog open and the focus in place, so Return, keypad Enter and
        // Space each press Go, which makes three; Escape then ends the loop.
        PressKey(Qt::Key_Return);
        PressKey(Qt::Key_Enter, Qt::KeypadModifier);
        PressKey(Qt::Key_Space);
        PressKey(Qt::Key_Escape);
    });
    EXPECT_EQ(pressed, 3);
    EXPECT_EQ(result, IDCANCEL);
}

TEST(Dialog, ClosingTheWindowCancelsWithoutTransfer)
{
    MessageBoxRecorder boxes;
    SampleDlg dialog;
    const int result = RunModal(dialog, [&] {
        // Not an integer, so a transfer would have raised a box; the untouched 2 and the empty
        // recorder show that none took place.
        Edit(dialog, IDC_COUNT)->setText("nine");
        dialog.GetSafeHwnd()->close();
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dialog.m_count, 2);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(Dialog, AltF4AndTheSystemMenusCloseCancel)
{
    SampleDlg byKey;
    EXPECT_EQ(RunModal(byKey, [] { PressKey(Qt::Key_F4, Qt::AltModifier); }), IDCANCEL);

    SampleDlg byMenu;
    const int result = RunModal(byMenu, [&] {
        CMenu* menu = byMenu.GetSystemMenu(false);
        // A failing ASSERT leaves only this lambda; RunModal still closes the dialog afterwards.
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->GetMenuItemCount(), 3);
        EXPECT_EQ(menu->GetMenuString(0), "&Move");
        EXPECT_EQ(menu->GetMenuItemID(0), static_cast<int>(SC_MOVE));
        EXPECT_EQ(menu->GetMenuItemID(1), 0); // a separator
        EXPECT_EQ(menu->GetMenuString(2), "&Close\tAlt+F4");
        // Set up before Alt+Space opens the menu. The first Down selects Move, the second passes
        // over the separator to Close, and Return triggers it.
        WhenNextWindowOpens([](QWidget& popup) {
            QTest::keyClick(&popup, Qt::Key_Down);
            QTest::keyClick(&popup, Qt::Key_Down);
            QTest::keyClick(&popup, Qt::Key_Return);
        }, WindowKind::Menu);
        PressKey(Qt::Key_Space, Qt::AltModifier);
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST(Dialog, HelpKeyAsksForTheTopicOfTheDialog)
{
    MessageBoxRecorder boxes;
    SampleDlg dialog;
    RunModal(dialog, [&] {
        PressKey(Qt::Key_F1, Qt::ShiftModifier);
        PressKey(Qt::Key_F1, Qt::ControlModifier);
        PressKey(Qt::Key_F1, Qt::AltModifier);
        // Checked before the plain F1, so the single box counted at the end cannot stem from a
        // modified key.
        EXPECT_TRUE(boxes.Boxes().empty());
        PressKey(Qt::Key_F1);
        EXPECT_TRUE(dialog.GetSafeHwnd()->isVisible());
    });
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Help");
    // The topic is 0x20000 plus the dialog's template id: 500 is 0x1F4, which gives 0x201F4.
    EXPECT_EQ(boxes.Boxes()[0].text,
              "Cannot find the help file\n" + AfxGetApp()->m_pszHelpFilePath + "\nHelp topic 0x201F4 cannot be shown.");
}
