#include "app/equation_app.h"

#include "app/display_check.h"
#include "app/equation_dlg.h"
#include "app/tarvex_resources.h"

namespace tarvex {

CEquationApp::CEquationApp() : CWinApp(nullptr) { AfxSetResourceScript(&kTarvexResources); }

CEquationApp::~CEquationApp() = default;

const MessageMap* CEquationApp::GetMessageMap() const
{
    static const MessageMapEntry entries[] = {
        CommandEntry(ID_HELP, &CEquationApp::OnHelp),
    };
    static const MessageMap map{CWinApp::GetMessageMap(), entries};
    return &map;
}

bool CEquationApp::InitInstance()
{
    // The window system has started.
    EndDisplayWatch();
    Enable3dControlsStatic();

    CEquationDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The dialog has ended: return false, so that the program ends instead of
    // entering a message loop of its own.
    return false;
}

} // namespace tarvex
