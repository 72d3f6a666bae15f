// CDialog: a modal dialog built from a template of the resource script. It
// owns its window only while DoModal runs; between runs the object keeps the
// values its data exchange moves to and from the controls.
#pragma once

#include "platform/cmd_target.h"

#include <QIcon>
#include <QRect>

#include <cstdint>
#include <memory>
#include <string>

class QDialog;
class QWidget;

namespace tarvex {

class CDataExchange;
class CMenu;
class CPaintDC;
class DialogWindow;
struct DialogTemplate;

class CDialog : public CCmdTarget {
public:
    // The template number also becomes the dialog's help number.
    explicit CDialog(unsigned templateId, CDialog* parent = nullptr);
    ~CDialog() override;

    const MessageMap* GetMessageMap() const override;

    // Creates the window from the template (owned by the parent, else by the
    // application's main window), initialises it with OnInitDialog, runs it
    // until EndDialog and destroys it. Returns the EndDialog result, or -1
    // when the template cannot be found.
    virtual int DoModal();

    // Moves the members into the controls; returns true so that the focus
    // goes to the first control in tab order.
    virtual bool OnInitDialog();
    // Moves the controls into the members with validation and ends the
    // dialog with IDOK only when that succeeded.
    virtual void OnOK();
    // Ends the dialog with IDCANCEL; moves nothing.
    virtual void OnCancel();

    // With true, moves the controls' text into the members with validation;
    // with false, the members into the controls. Returns false when a step
    // failed, after the user has been told.
    bool UpdateData(bool saveAndValidate = true);
    void EndDialog(int result);

    // The window while DoModal runs, else null.
    QDialog* GetSafeHwnd() const;
    // The control with that id in the open window, else null.
    QWidget* GetDlgItem(int id) const;
    // The window's system menu (null without one or without a window). With
    // revert true the menu is first reset to the platform's own entries.
    CMenu* GetSystemMenu(bool revert);
    void SetIcon(const QIcon& icon, bool bigIcon);
    // The window's caption; empty without a window.
    std::string GetWindowText() const;
    void SetWindowText(const std::string& text);
    bool IsIconic() const;
    QRect GetClientRect() const;

    // The dialog whose window holds the keyboard focus or is the top modal
    // window; null when none of the program's dialogs does.
    static CDialog* FromFocus();

    unsigned m_nIDHelp;

    // Entries from the window into the message maps. Each catches what the
    // handler throws and hands it to the application's report. Commands and
    // system commands are dropped while a handler waits for background work
    // (platform/background_work.h).
    void DispatchCommand(unsigned id);
    void DispatchSysCommand(unsigned id, std::intptr_t param);
    void DispatchPaint();
    void DispatchHelpKey();
    QIcon QueryDragIcon();

protected:
    virtual void DoDataExchange(CDataExchange* pDX);

    // The platform's handling of a system command: close issues IDCANCEL,
    // move moves the window by keyboard, the menu key opens the system menu;
    // others are ignored.
    void OnSysCommand(unsigned id, std::intptr_t param);
    // The platform's painting of the dialog's background.
    void OnPaint();
    // Erases the background of the minimised window in the paint context.
    void EraseIconBackground(CPaintDC& dc);

private:
    // At the window's top-left corner for the menu key, else at the mouse.
    void ShowSystemMenu(bool fromKeyboard);

    unsigned m_templateId;
    CDialog* m_pParentWnd;
    std::unique_ptr<DialogWindow> m_window;
    std::unique_ptr<CMenu> m_systemMenu;
    QIcon m_bigIcon;
    QIcon m_smallIcon;
    bool m_inModalLoop = false;
    int m_pendingResult = 0;
    bool m_endPending = false;

};

} // namespace tarvex
