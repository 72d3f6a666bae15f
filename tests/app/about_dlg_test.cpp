#include "dialog_fields.h"
#include "message_box_recorder.h"
#include "modal_script.h"

#include "app/equation_dlg.h"
#include "app/resource.h"
#include "platform/win_app.h"
#include "platform/window_constants.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

using namespace tarvex;
using namespace tarvex::test;

namespace {

struct AboutSeen {
    bool opened = false;
    std::string caption;
    int focus = 0;
    bool ownedByMain = false;
    bool blocksMain = false;
    bool centred = false;
    bool hasIcon = false;
    bool closed = false;
};

// Opens the About box with `open` in a running main dialog, looks at it and
// closes it with `close`.
AboutSeen OpenAbout(CEquationDlg& dialog, const std::function<void()>& open, const std::function<void(QWidget&)>& close)
{
    AboutSeen seen;
    WhenNextWindowOpens([&](QWidget& about) {
        QDialog* main = dialog.GetSafeHwnd();
        seen.opened = true;
        seen.caption = about.windowTitle().toStdString();
        seen.focus = FocusedControlId();
        seen.ownedByMain = about.parentWidget() == main;
        seen.blocksMain = QApplication::activeModalWidget() == &about;
        const QPoint offset = about.frameGeometry().center() - main->frameGeometry().center();
        seen.centred = offset.manhattanLength() <= 2;
        const auto labels = about.findChildren<QLabel*>();
        seen.hasIcon = !labels.empty() && labels.front()->pixmap().size() == QSize(32, 32);
        close(about);
        seen.closed = !about.isVisible();
    });
    open();
    return seen;
}

} // namespace

TEST(AboutDlg, OpensFromTheButtonAnyNumberOfTimesAndClosesEveryWay)
{
    const std::function<void(QWidget&)> closings[] = {
        [](QWidget&) { PressKey(Qt::Key_Return); },
        [](QWidget&) { PressKey(Qt::Key_Escape); },
        [](QWidget&) { PressKey(Qt::Key_Space); },
        [](QWidget& about) { about.close(); },
        [](QWidget&) { PressKey(Qt::Key_F4, Qt::AltModifier); },
    };
    MessageBoxRecorder boxes;
    CEquationDlg dialog;
    RunModal(dialog, [&] {
        SetField(dialog, IDC_DIMENSION, "bad");
        for (const auto& close : closings) {
            const AboutSeen seen = OpenAbout(dialog, [&] { Click(dialog, IDC_ABOUT); }, close);
            EXPECT_TRUE(seen.opened);
            EXPECT_EQ(seen.caption, "About Tarvex");
            EXPECT_EQ(seen.focus, IDOK);
            EXPECT_TRUE(seen.ownedByMain);
            EXPECT_TRUE(seen.blocksMain);
            EXPECT_TRUE(seen.centred);
            EXPECT_TRUE(seen.hasIcon);
            EXPECT_TRUE(seen.closed);
            EXPECT_EQ(FieldText(dialog, IDC_DIMENSION), "bad");
        }
        EXPECT_TRUE(dialog.GetSafeHwnd()->isVisible());
    });
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(AboutDlg, OpensFromTheWindowMenuByEveryKeyAndByRightClick)
{
    enum class Way { AltSpace, ShiftF10, MenuKey, MenuKeyInAField, RightClick };
    const Way ways[] = {Way::AltSpace, Way::ShiftF10, Way::MenuKey, Way::MenuKeyInAField, Way::RightClick};
    CEquationDlg dialog;
    RunModal(dialog, [&] {
        const auto chooseAbout = [](QWidget& popup) {
            auto* menu = qobject_cast<QMenu*>(&popup);
            ASSERT_NE(menu, nullptr);
            QAction* about = menu->actions().back();
            ASSERT_EQ(about->text(), "&About Tarvex...");
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(about).center());
        };
        for (Way way : ways) {
            const int name = static_cast<int>(way);
            const AboutSeen seen = OpenAbout(
                dialog,
                [&] {
                    WhenNextWindowOpens(chooseAbout, WindowKind::Menu);
                    QWidget* main = dialog.GetSafeHwnd();
                    ASSERT_TRUE(QTest::qWaitForWindowActive(main)); // back from the last About box
                    switch (way) {
                    case Way::AltSpace: PressKey(Qt::Key_Space, Qt::AltModifier); break;
                    case Way::ShiftF10: PressKey(Qt::Key_F10, Qt::ShiftModifier); break;
                    case Way::MenuKey: PressKey(Qt::Key_Menu); break;
                    case Way::MenuKeyInAField:
                        Field(dialog, IDC_MATRIX_FILE)->setFocus();
                        PressKey(Qt::Key_Menu);
                        break;
                    case Way::RightClick: {
                        const QPoint background(2, main->height() / 2);
                        QContextMenuEvent event(QContextMenuEvent::Mouse, background, main->mapToGlobal(background));
                        QApplication::sendEvent(main, &event);
                        break;
                    }
                    }
                },
                [](QWidget&) { PressKey(Qt::Key_Escape); });
            EXPECT_TRUE(seen.opened) << name;
            EXPECT_EQ(seen.caption, "About Tarvex") << name;
            EXPECT_TRUE(seen.closed) << name;
        }
        EXPECT_TRUE(dialog.GetSafeHwnd()->isVisible());
    });
}

TEST(AboutDlg, HelpKeyInsideAsksForTheAboutTopic)
{
    MessageBoxRecorder boxes;
    CEquationDlg dialog;
    AfxGetApp()->m_pMainWnd = &dialog;
    RunModal(dialog, [&] {
        OpenAbout(dialog, [&] { Click(dialog, IDC_ABOUT); }, [](QWidget&) {
            PressKey(Qt::Key_F1);
            PressKey(Qt::Key_Escape);
        });
    });
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("0x20064"), std::string::npos) << boxes.Boxes()[0].text;
}
