/*
 * Runs the program from entry to exit code and provides its message boxes, help and failure
 * reports. The CWinApp constructor records the object in g_app, where the free functions find it,
 * so it must exist before AfxWinMain is called. AfxWinMain then creates the QApplication, derives
 * the names, and calls the virtual start-up steps in order. Boxes pass through DoMessageBox, which
 * adds caption and icon, and exceptions through AfxProcessException to ProcessWndProcException,
 * which picks the box to show.
 */
#include "platform/win_app.h"

#include "platform/dialog.h"
#include "platform/help_engine.h"
#include "platform/message_box.h"
#include "platform/module_names.h"
#include "platform/prompt_strings.h"
#include "platform/user_exception.h"

#include <QApplication>
#include <QDialog>

#include <new>

namespace tarvex {

namespace {

// Not owned; null before an application object is constructed and again after it is destroyed.
CWinApp* g_app = nullptr;

} // namespace

CWinApp::CWinApp(const char* appName) : m_nameGiven(appName != nullptr)
{
    if (appName)
        m_pszAppName = appName;
    g_app = this;
}

CWinApp::~CWinApp()
{
    if (g_app == this)
        g_app = nullptr;
}

const MessageMap* CWinApp::GetMessageMap() const
{
    // No entries of its own: the search for a handler passes straight on to the map of CCmdTarget.
    static const MessageMap map{CCmdTarget::GetMessageMap(), {}};
    return &map;
}

bool CWinApp::InitApplication() { return true; }

bool CWinApp::InitInstance() { return true; }

int CWinApp::Run()
{
    // The loop's own return value is dropped; the exit code comes from ExitInstance.
    QApplication::exec();
    return ExitInstance();
}

int CWinApp::ExitInstance() { return 0; }

void CWinApp::ProcessWndProcException(std::exception_ptr exception)
{
    // Rethrowing lets the catch clauses sort the exception by type. CUserException and bad_alloc
    // derive from std::exception, so their clauses must stay ahead of the general one.
    try {
        std::rethrow_exception(exception);
    } catch (const CUserException&) {
        // Its cause has been reported already.
    } catch (const std::bad_alloc&) {
        AfxMessageBox(kPromptOutOfMemory, MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
    } catch (const std::exception& failure) {
        // The exception's own text, or the prompt when it brings none.
        const std::string text = failure.what();
        AfxMessageBox(text.empty() ? std::string(LoadPrompt(kPromptInternalFailure)) : text, MB_ICONSTOP);
    } catch (...) {
        AfxMessageBox(kPromptInternalFailure, MB_ICONSTOP);
    }
}

int CWinApp::DoMessageBox(const std::string& prompt, unsigned type, unsigned)
{
    const unsigned buttons = type & MB_TYPEMASK;
    // Yes/No without an icon, 0x4, becomes 0x34; Retry/Cancel, 0x5, stays without one.
    if ((type & MB_ICONMASK) == 0 &&
        (buttons == MB_OK || buttons == MB_OKCANCEL || buttons == MB_YESNO || buttons == MB_YESNOCANCEL))
        type |= MB_ICONEXCLAMATION;
    return ShowMessageBox(AfxActiveOwner(), prompt, m_pszAppName, type);
}

bool CWinApp::Enable3dControlsStatic() { return false; }

void CWinApp::WinHelp(unsigned long data, unsigned command)
{
    QWidget* owner = m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr;
    // A widget still holding the mouse would go on receiving the clicks meant for other windows.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const HelpOutcome outcome = StartHelpEngine(m_pszHelpFilePath, command, data);
    // Restored before the outcome is examined, so that a failure box does not appear under the
    // wait cursor.
    QApplication::restoreOverrideCursor();
    if (outcome == HelpOutcome::FileMissing)
        ReportMissingHelpFile(owner, m_pszHelpFilePath, data);
    else if (outcome == HelpOutcome::NotStarted)
        AfxMessageBox(kPromptFailedToLaunchHelp, MB_ICONEXCLAMATION | MB_OK);
}

void CWinApp::OnHelp()
{
    const CDialog* dialog = CDialog::FromFocus();
    if (!dialog)
        return;
    // A dialog with help number 102 asks for topic 0x20000 + 0x66 = 0x20066.
    WinHelp(HID_BASE_RESOURCE + dialog->m_nIDHelp, HELP_CONTEXT);
}

void CWinApp::SetModulePath(const std::string& executablePath)
{
    ModuleNames names = DeriveModuleNames(executablePath);
    // A name given to the constructor is kept; the help file path is replaced either way.
    if (!m_nameGiven)
        m_pszAppName = std::move(names.displayName);
    m_pszHelpFilePath = std::move(names.helpFilePath);
}

CWinApp* AfxGetApp() { return g_app; }

int AfxMessageBox(const std::string& text, unsigned type, unsigned helpId)
{
    if (CWinApp* app = AfxGetApp())
        return app->DoMessageBox(text, type, helpId);
    return ShowMessageBox(AfxActiveOwner(), text, std::string(), type);
}

int AfxMessageBox(unsigned promptId, unsigned type)
{
    // The prompt's number serves twice, to find the text and as the help id.
    return AfxMessageBox(std::string(LoadPrompt(promptId)), type, promptId);
}

void AfxProcessException(std::exception_ptr exception) noexcept
{
    try {
        // Without an application object the exception is dropped silently. The catch below is
        // needed because an exception leaving a noexcept function ends the program.
        if (CWinApp* app = AfxGetApp())
            app->ProcessWndProcException(exception);
    } catch (...) {
        // The report itself failed (no memory even for the box): nothing
        // more can be told, and the dialog goes on.
    }
}

QWidget* AfxActiveOwner()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    CWinApp* app = AfxGetApp();
    return app && app->m_pMainWnd ? app->m_pMainWnd->GetSafeHwnd() : nullptr;
}

void AfxWinInit()
{
    // Qt knows the file path once its application object exists, so this must run after that is
    // made.
    if (CWinApp* app = AfxGetApp())
        app->SetModulePath(QCoreApplication::applicationFilePath().toStdString());
}

int AfxWinMain(int argc, char* argv[])
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return 1;
    // Qt would read options of its own from the command line; it gets the
    // program's name only, so that no argument changes anything.
    static char fallbackName[] = "tarvex";
    char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    // QApplication keeps references to the count and the array, so both are declared before it and
    // outlive it.
    int qtArgc = 1;
    QApplication qt(qtArgc, qtArgv);
    AfxWinInit();
    // A false from InitApplication skips InitInstance; a false from either one skips the message
    // loop, yet ExitInstance still supplies the exit code.
    if (!app->InitApplication() || !app->InitInstance())
        return app->ExitInstance();
    return app->Run();
}

} // namespace tarvex
