/*
 * Checks how the application's display name and help file path follow from the executable's path,
 * and how AfxMessageBox completes a request before it reaches the handler. The box tests read the
 * request through a MessageBoxRecorder, so no window appears.
 */
#include "message_box_recorder.h"

#include "platform/module_names.h"
#include "platform/win_app.h"
#include "platform/window_constants.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tarvex;

TEST(ModuleNames, ComeFromTheExecutablesPath)
{
    // Only the last extension of the file name is dropped, so "solver.a.b" becomes "solver.a", and
    // a dot in a folder such as v1.2 does not count. The help file keeps the folder and gets .HLP
    // in place of the dropped extension.
    struct Case {
        const char* path;
        const char* displayName;
        const char* helpFile;
    };
    // clang-format off
    const Case cases[] = {
        {"/usr/bin/tarvex",        "tarvex",    "/usr/bin/tarvex.HLP"},
        {"/opt/t/Tarvex.EXE",      "Tarvex",    "/opt/t/Tarvex.HLP"},
        {"/opt/v1.2/solver",       "solver",    "/opt/v1.2/solver.HLP"},
        {"/opt/v1.2/solver.a.b",   "solver.a",  "/opt/v1.2/solver.a.HLP"},
        {"tarvex",                 "tarvex",    "tarvex.HLP"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const ModuleNames names = DeriveModuleNames(c.path);
        EXPECT_EQ(names.displayName, c.displayName) << c.path;
        EXPECT_EQ(names.helpFilePath, c.helpFile) << c.path;
    }
}

TEST(WinApp, NamesAreDerivedFromTheRunningExecutable)
{
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    // The literal ties this test to the name of the test executable; renaming that target means
    // changing it here and in the caption check below. The folder is taken from the running
    // program, so the build location does not matter.
    EXPECT_EQ(AfxGetApp()->m_pszAppName, "platform_tests");
    EXPECT_EQ(AfxGetApp()->m_pszHelpFilePath, (exe.absolutePath() + "/platform_tests.HLP").toStdString());
}

TEST(WinApp, BoxesAreCaptionedWithTheDisplayNameAndGetAnIconWhenNoneIsAsked)
{
    // The exclamation icon is added only if the request has no icon, and not for the two retry
    // types. MB_SYSTEMMODAL is no icon, so the last case still gets one.
    struct Case {
        unsigned type;
        unsigned shown;
    };
    // clang-format off
    const Case cases[] = {
        {MB_OK,                              MB_OK | MB_ICONEXCLAMATION},
        {MB_OKCANCEL,                        MB_OKCANCEL | MB_ICONEXCLAMATION},
        {MB_YESNO,                           MB_YESNO | MB_ICONEXCLAMATION},
        {MB_YESNOCANCEL,                     MB_YESNOCANCEL | MB_ICONEXCLAMATION},
        {MB_RETRYCANCEL,                     MB_RETRYCANCEL},
        {MB_ABORTRETRYIGNORE,                MB_ABORTRETRYIGNORE},
        {MB_OK | MB_ICONSTOP,                MB_OK | MB_ICONSTOP},
        {MB_YESNO | MB_ICONQUESTION,         MB_YESNO | MB_ICONQUESTION},
        {MB_OK | MB_SYSTEMMODAL,             MB_OK | MB_SYSTEMMODAL | MB_ICONEXCLAMATION},
    };
    // clang-format on
    test::MessageBoxRecorder boxes;
    // Differs from the recorder's default IDOK, which shows that AfxMessageBox returns the
    // handler's answer, here even for types without a No button.
    boxes.SetAnswer(IDNO);
    for (const Case& c : cases) {
        // Leaves just the current case's box, so the size check and index 0 apply to it.
        boxes.Clear();
        EXPECT_EQ(AfxMessageBox("Text", c.type), IDNO);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].flags, c.shown) << std::hex << c.type;
        EXPECT_EQ(boxes.Boxes()[0].caption, "platform_tests");
        EXPECT_EQ(boxes.Boxes()[0].text, "Text");
    }
}

TEST(WinApp, ThreeDimensionalControlsNeedNothing)
{
    EXPECT_FALSE(AfxGetApp()->Enable3dControlsStatic());
}
