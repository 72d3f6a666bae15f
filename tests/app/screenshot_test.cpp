/*
 * Opens the main dialog and, from it, the about box, and saves a picture of each, failing only if
 * a picture cannot be written.
 */
#include "dialog_fields.h"
#include "modal_script.h"

#include "app/equation_dlg.h"
#include "app/resource.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tarvex;
using namespace tarvex::test;

// Saves pictures of both dialogs for people to look at; nothing in them is
// compared.
TEST(Screenshots, BothDialogsAreSavedUnderTheBuildFolder)
{
    const QString folder = QStringLiteral(TARVEX_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    CEquationDlg dialog;
    // Stays false if the about box never opens, so the check at the end covers that too.
    bool savedAbout = false;
    RunModal(dialog, [&] {
        EXPECT_TRUE(dialog.GetSafeHwnd()->grab().save(folder + "/equation_dialog.png"));
        WhenNextWindowOpens([&](QWidget& about) { savedAbout = about.grab().save(folder + "/about_box.png"); });
        Click(dialog, IDC_ABOUT);
    });
    EXPECT_TRUE(savedAbout);
}
