#include "dialog_fields.h"
#include "modal_script.h"

#include "app/equation_dlg.h"
#include "app/resource.h"
#include "platform/window_constants.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

using namespace tarvex;
using namespace tarvex::test;

namespace {

QPushButton* Button(CDialog& dialog, int id) { return qobject_cast<QPushButton*>(dialog.GetDlgItem(id)); }

// The ids of the main dialog's push buttons that wear the default border.
std::vector<int> DefaultButtons(CDialog& dialog)
{
    std::vector<int> ids;
    for (int id : {IDC_RUN, IDC_ABOUT, IDCANCEL})
        if (Button(dialog, id)->isDefault())
            ids.push_back(id);
    return ids;
}

// Whether the button's picture has the dark default border along its top.
bool DrawnWithDefaultBorder(QPushButton& button)
{
    const QImage picture = button.grab().toImage();
    const QColor dark = button.palette().color(QPalette::WindowText);
    return picture.pixelColor(picture.width() / 2, 0) == dark && picture.pixelColor(0, picture.height() / 2) == dark;
}

} // namespace

TEST(DialogKeys, ArrowsMoveTheFocusOnlyWithinAGroup)
{
    struct Case {
        int from;
        Qt::Key key;
        int to;
    };
    // clang-format off
    const Case cases[] = {
        // Run shares its group with a label only.
        {IDC_RUN, Qt::Key_Right, IDC_RUN}, {IDC_RUN, Qt::Key_Down, IDC_RUN},
        {IDC_RUN, Qt::Key_Left, IDC_RUN},  {IDC_RUN, Qt::Key_Up, IDC_RUN},
        // Close comes before the first group: it is alone and keeps the focus.
        {IDCANCEL, Qt::Key_Down, IDCANCEL}, {IDCANCEL, Qt::Key_Right, IDCANCEL},
        {IDCANCEL, Qt::Key_Up, IDCANCEL},   {IDCANCEL, Qt::Key_Left, IDCANCEL},
        // About and the dimension field: the group of the "Matrix FILE" label.
        {IDC_ABOUT, Qt::Key_Down, IDC_DIMENSION}, {IDC_ABOUT, Qt::Key_Up, IDC_DIMENSION},
        // Edit fields take the arrows for their cursor.
        {IDC_MATRIX_FILE, Qt::Key_Down, IDC_MATRIX_FILE}, {IDC_DIMENSION, Qt::Key_Up, IDC_DIMENSION},
    };
    // clang-format on
    CEquationDlg dialog;
    RunModal(dialog, [&] {
        for (const Case& c : cases) {
            dialog.GetDlgItem(c.from)->setFocus(Qt::TabFocusReason);
            PressKey(c.key);
            EXPECT_EQ(FocusedControlId(), c.to) << c.from << " key " << c.key;
        }
        // Left and Right move the cursor of a field.
        Field(dialog, IDC_SOLUTION_FILE)->setFocus(Qt::TabFocusReason);
        Field(dialog, IDC_SOLUTION_FILE)->setCursorPosition(3);
        PressKey(Qt::Key_Right);
        EXPECT_EQ(Field(dialog, IDC_SOLUTION_FILE)->cursorPosition(), 4);
        EXPECT_EQ(FocusedControlId(), IDC_SOLUTION_FILE);
    });
}

TEST(DialogKeys, TheAboutBoxsOkButtonAloneInItsGroupKeepsTheFocus)
{
    CEquationDlg dialog;
    std::vector<int> seen;
    RunModal(dialog, [&] {
        WhenNextWindowOpens([&](QWidget&) {
            for (Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up}) {
                PressKey(key);
                seen.push_back(FocusedControlId());
            }
        });
        Click(dialog, IDC_ABOUT);
    });
    EXPECT_EQ(seen, std::vector<int>(4, IDOK));
}

TEST(DialogKeys, TheDefaultBorderAndTheFocusFrameShowFromTheStart)
{
    CEquationDlg dialog;
    RunModal(dialog, [&] {
        // No key has been pressed: Close has the focus and, being the button
        // Enter presses, the default border; focus frames are on.
        EXPECT_EQ(FocusedControlId(), IDCANCEL);
        EXPECT_EQ(DefaultButtons(dialog), std::vector<int>{IDCANCEL});
        EXPECT_TRUE(DrawnWithDefaultBorder(*Button(dialog, IDCANCEL)));
        EXPECT_FALSE(DrawnWithDefaultBorder(*Button(dialog, IDC_RUN)));
        EXPECT_TRUE(dialog.GetSafeHwnd()->testAttribute(Qt::WA_KeyboardFocusChange));

        PressKey(Qt::Key_Tab); // to Run
        EXPECT_EQ(DefaultButtons(dialog), std::vector<int>{IDC_RUN});
        PressKey(Qt::Key_Tab); // to the matrix field: no button is the default
        EXPECT_EQ(DefaultButtons(dialog), std::vector<int>{});
        EXPECT_FALSE(DrawnWithDefaultBorder(*Button(dialog, IDC_RUN)));
    });
}

TEST(DialogKeys, MoveInTheWindowMenuMovesTheWindowByKeyboard)
{
    CEquationDlg dialog;
    RunModal(dialog, [&] {
        QWidget* window = dialog.GetSafeHwnd();
        // The offscreen platform may take the activation from the window
        // under a heavy load (it has no window manager to give it back):
        // the window is then activated again, as a user's click would.
        const auto focusIn = [&] {
            if (WaitForFocusIn(*window))
                return true;
            window->activateWindow();
            return WaitForFocusIn(*window);
        };
        // Chooses Move in the menu, then presses the keys in the move's loop.
        const auto move = [&](std::vector<Qt::Key> keys) {
            WhenNextWindowOpens([keys](QWidget& popup) {
                auto* menu = qobject_cast<QMenu*>(&popup);
                ASSERT_NE(menu, nullptr);
                QAction* moveEntry = menu->actions().front();
                ASSERT_EQ(moveEntry->text(), "&Move");
                QTimer::singleShot(0, [keys] {
                    for (Qt::Key key : keys)
                        PressKey(key);
                });
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(moveEntry).center());
            }, WindowKind::Menu);
            ASSERT_TRUE(focusIn());
            PressKey(Qt::Key_F10, Qt::ShiftModifier);
        };
        const QPoint start = window->pos();
        move({Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_A, Qt::Key_Return});
        EXPECT_EQ(window->pos(), start + QPoint(16, 8));
        move({Qt::Key_Left, Qt::Key_Up, Qt::Key_Escape}); // put back where it was
        EXPECT_EQ(window->pos(), start + QPoint(16, 8));
        // The keys of the move reached no control, and the dialog is usable.
        EXPECT_TRUE(focusIn());
        EXPECT_EQ(FocusedControlId(), IDCANCEL);
        EXPECT_TRUE(window->isVisible());
    });
}
