#include "platform/dialog.h"

#include "platform/background_work.h"
#include "platform/data_exchange.h"
#include "platform/dialog_window.h"
#include "platform/keyboard_move.h"
#include "platform/paint_dc.h"
#include "platform/prompt_strings.h"
#include "platform/resource_script.h"
#include "platform/system_menu.h"
#include "platform/user_exception.h"
#include "platform/win_app.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>

#include <new>

namespace tarvex {

CDialog::CDialog(unsigned templateId, CDialog* parent)
    : m_nIDHelp(templateId), m_templateId(templateId), m_pParentWnd(parent)
{
}

CDialog::~CDialog() = default;

const MessageMap* CDialog::GetMessageMap() const
{
    static const MessageMapEntry entries[] = {
        CommandEntry(IDOK, &CDialog::OnOK),
        CommandEntry(IDCANCEL, &CDialog::OnCancel),
    };
    static const MessageMap map{CCmdTarget::GetMessageMap(), entries};
    return &map;
}

int CDialog::DoModal()
{
    const DialogTemplate* dialog = FindDialogTemplate(m_templateId);
    if (!dialog)
        return -1;
    // The owner: the parent's window, else the top modal window or the main
    // window (none for the main dialog itself, whose window does not exist yet).
    QWidget* owner = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : AfxActiveOwner();

    m_window = std::make_unique<DialogWindow>(*this, *dialog, owner);
    if (dialog->style & WS_SYSMENU)
        m_systemMenu = std::make_unique<CMenu>(m_window.get());
    m_endPending = false;

    bool focusFirst = true;
    try {
        focusFirst = OnInitDialog();
    } catch (...) {
        AfxProcessException(std::current_exception());
    }
    if (focusFirst)
        if (QWidget* first = m_window->FirstTabStop())
            first->setFocus(Qt::TabFocusReason);

    int result = m_pendingResult;
    if (!m_endPending) {
        m_inModalLoop = true;
        result = m_window->exec();
        m_inModalLoop = false;
    }

    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this)
        app->m_pMainWnd = nullptr;
    m_systemMenu.reset();
    m_window.reset();
    // The owner gets the activation back, and with it the keyboard focus
    // where it was; not every platform hands it back by itself.
    if (owner && owner->isVisible())
        owner->activateWindow();
    return result;
}

bool CDialog::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void CDialog::OnOK()
{
    if (!UpdateData(true))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

bool CDialog::UpdateData(bool saveAndValidate)
{
    CDataExchange exchange(this, saveAndValidate);
    try {
        DoDataExchange(&exchange);
        return true;
    } catch (const CUserException&) {
        return false; // the step has told the user
    } catch (const std::bad_alloc&) {
        AfxMessageBox(kPromptOutOfMemory, MB_ICONEXCLAMATION);
    } catch (const std::exception& failure) {
        AfxMessageBox(*failure.what() ? std::string(failure.what()) : std::string(LoadPrompt(kPromptInternalFailure)),
                      MB_ICONEXCLAMATION);
    } catch (...) {
        AfxMessageBox(kPromptInternalFailure, MB_ICONEXCLAMATION);
    }
    return false;
}

void CDialog::EndDialog(int result)
{
    if (m_window && m_inModalLoop) {
        m_window->done(result);
        return;
    }
    m_pendingResult = result;
    m_endPending = true;
}

QDialog* CDialog::GetSafeHwnd() const { return m_window.get(); }

QWidget* CDialog::GetDlgItem(int id) const { return m_window ? m_window->Control(id) : nullptr; }

CMenu* CDialog::GetSystemMenu(bool revert)
{
    if (m_systemMenu && revert)
        m_systemMenu->Reset();
    return m_systemMenu.get();
}

void CDialog::SetIcon(const QIcon& icon, bool bigIcon)
{
    (bigIcon ? m_bigIcon : m_smallIcon) = icon;
    if (!m_window)
        return;
    // One window icon holds both: the large image for the task switcher, the
    // small one for the title bar.
    QIcon both;
    for (const QIcon* source : {&m_bigIcon, &m_smallIcon})
        for (const QSize& size : source->availableSizes())
            both.addPixmap(source->pixmap(size));
    m_window->setWindowIcon(both);
}

std::string CDialog::GetWindowText() const { return m_window ? m_window->windowTitle().toStdString() : std::string(); }

void CDialog::SetWindowText(const std::string& text)
{
    if (m_window)
        m_window->setWindowTitle(QString::fromStdString(text));
}

bool CDialog::IsIconic() const { return m_window && m_window->isMinimized(); }

QRect CDialog::GetClientRect() const { return m_window ? m_window->rect() : QRect(); }

CDialog* CDialog::FromFocus()
{
    QWidget* window = nullptr;
    if (QWidget* focus = QApplication::focusWidget())
        window = focus->window();
    else
        window = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<DialogWindow*>(window);
    return dialog ? &dialog->Owner() : nullptr;
}

void CDialog::DispatchCommand(unsigned id)
{
    if (InBackgroundWork())
        return; // the command running now waits for its work: none other starts
    try {
        if (!OnCmdMsg(id))
            if (CWinApp* app = AfxGetApp())
                app->OnCmdMsg(id);
    } catch (...) {
        AfxProcessException(std::current_exception());
    }
}

void CDialog::DispatchSysCommand(unsigned id, std::intptr_t param)
{
    if (InBackgroundWork())
        return;
    try {
        if (const MessageMapEntry* entry = FindMessageEntry(Message::SysCommand))
            (this->*std::get<SysCommandHandler>(entry->handler))(id, param);
        else
            OnSysCommand(id, param);
    } catch (...) {
        AfxProcessException(std::current_exception());
    }
}

void CDialog::DispatchPaint()
{
    try {
        if (const MessageMapEntry* entry = FindMessageEntry(Message::Paint))
            (this->*std::get<CommandHandler>(entry->handler))();
        else
            OnPaint();
    } catch (...) {
        AfxProcessException(std::current_exception());
    }
}

void CDialog::DispatchHelpKey()
{
    // The help key becomes the help command, sent to the main window.
    CWinApp* app = AfxGetApp();
    CDialog* target = app && app->m_pMainWnd ? app->m_pMainWnd : this;
    target->DispatchCommand(ID_HELP);
}

QIcon CDialog::QueryDragIcon()
{
    if (const MessageMapEntry* entry = FindMessageEntry(Message::QueryDragIcon))
        return (this->*std::get<IconHandler>(entry->handler))();
    return m_window ? m_window->windowIcon() : QIcon();
}

void CDialog::OnSysCommand(unsigned id, std::intptr_t param)
{
    switch (id & 0xFFF0) {
    case SC_CLOSE: DispatchCommand(IDCANCEL); break;
    case SC_MOVE:
        if (m_window)
            MoveWindowByKeyboard(*m_window);
        break;
    case SC_KEYMENU: ShowSystemMenu(param == ' '); break;
    default: break;
    }
}

void CDialog::OnPaint()
{
    if (m_window)
        m_window->PaintDefault();
}

void CDialog::EraseIconBackground(CPaintDC& dc)
{
    if (m_window)
        dc.Painter().fillRect(m_window->rect(), m_window->palette().window());
}

void CDialog::ShowSystemMenu(bool fromKeyboard)
{
    if (!m_systemMenu || !m_window)
        return;
    const QPoint position = fromKeyboard ? m_window->mapToGlobal(QPoint(0, 0)) : QCursor::pos();
    if (const unsigned command = m_systemMenu->TrackPopupMenu(position))
        DispatchSysCommand(command, 0);
}

} // namespace tarvex
