#include "dialog_fields.h"
#include "modal_script.h"

#include "app/equation_dlg.h"
#include "app/resource.h"

#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tarvex;
using namespace tarvex::test;

// Run once on the default offscreen screen and once on a small screen that
// is not at the origin (QT_QPA_PLATFORM with a screen configuration).
TEST(Placement, TheMainDialogIsCentredInTheWorkAreaAndTheAboutBoxOverIt)
{
    CEquationDlg dialog;
    QRect workArea, mainFrame, aboutFrame;
    RunModal(dialog, [&] {
        QWidget* main = dialog.GetSafeHwnd();
        workArea = main->screen()->availableGeometry();
        mainFrame = main->frameGeometry();
        WhenNextWindowOpens([&](QWidget& about) { aboutFrame = about.frameGeometry(); });
        Click(dialog, IDC_ABOUT);
    });
    // Within the pixel that halving an odd size leaves.
    const auto centredOver = [](const QRect& window, const QRect& area) {
        const QPoint off = window.center() - area.center();
        return std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1;
    };
    EXPECT_TRUE(centredOver(mainFrame, workArea)) << mainFrame.x() << ", " << mainFrame.y() << " in " << workArea.x()
                                                  << ", " << workArea.y() << " " << workArea.width() << " x "
                                                  << workArea.height();
    EXPECT_TRUE(workArea.contains(mainFrame));
    EXPECT_TRUE(centredOver(aboutFrame, mainFrame)) << aboutFrame.x() << ", " << aboutFrame.y();
}
