// CWinApp: the one application object. It starts the user interface, holds
// the names derived from the executable, owns the record of the main window,
// and gives the program its application-wide services: message boxes
// captioned with the display name, the help command, and the report of
// failures that escape a message handler.
#pragma once

#include "platform/cmd_target.h"
#include "platform/window_constants.h"

#include <exception>
#include <string>

class QWidget;

namespace tarvex {

class CDialog;

class CWinApp : public CCmdTarget {
public:
    // With a null name the display name is derived from the executable when
    // the framework starts (AfxWinInit). Only one application object may
    // exist at a time.
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    const MessageMap* GetMessageMap() const override;

    virtual bool InitApplication();
    // Runs the program's interactive part; returns false when the framework
    // is not to run a message loop of its own.
    virtual bool InitInstance();
    // The framework's message loop, entered only when InitInstance returned
    // true; ends with ExitInstance.
    virtual int Run();
    virtual int ExitInstance();

    // Reports an exception that escaped a message handler: an allocation
    // failure in a system-modal box with the exclamation icon, a
    // CUserException not at all, anything else with the stop icon and its own
    // text (or "Internal application error.").
    virtual void ProcessWndProcException(std::exception_ptr exception);

    // Shows a box captioned with the display name and owned by the main
    // window's active pop-up. A box that asks for no icon and has the buttons
    // OK, OK/Cancel, Yes/No or Yes/No/Cancel gets the exclamation icon.
    virtual int DoMessageBox(const std::string& prompt, unsigned type, unsigned helpId);

    // Three-dimensional controls are the platform's own look: nothing to do.
    bool Enable3dControlsStatic();

    // Starts the help engine on the help file with the topic, after showing a
    // wait cursor and releasing any mouse capture.
    void WinHelp(unsigned long data, unsigned command = HELP_CONTEXT);

    // Sets the derived names (display name unless one was given, help file
    // path) from the executable's path.
    void SetModulePath(const std::string& executablePath);

    std::string m_pszAppName;
    std::string m_pszHelpFilePath;
    CDialog* m_pMainWnd = nullptr;

protected:
    // The default help command: asks the help engine for the topic of the
    // dialog that holds the focus (HID_BASE_RESOURCE plus its help number).
    void OnHelp();

private:
    bool m_nameGiven;
};

CWinApp* AfxGetApp();

// A box through the application object (or plain, before there is one).
int AfxMessageBox(const std::string& text, unsigned type = MB_OK, unsigned helpId = 0);
int AfxMessageBox(unsigned promptId, unsigned type = MB_OK);

// Hands an exception caught around a message handler to the application's
// report; never throws.
void AfxProcessException(std::exception_ptr exception) noexcept;

// The window that owns message boxes and dialogs opened now: the top modal
// window, else the main window. May be null.
QWidget* AfxActiveOwner();

// The framework's start: derives the application's names from the running
// executable. AfxWinMain calls it; a test that makes its own QApplication
// calls it after that.
void AfxWinInit();

// The program's entry: makes the QApplication (from the program name only: the
// command line is never examined), initialises the framework, runs
// InitApplication, InitInstance and, only when that asks for it, the message
// loop, and returns the exit code.
int AfxWinMain(int argc, char* argv[]);

} // namespace tarvex
