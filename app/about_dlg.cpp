#include "app/about_dlg.h"

#include "app/resource.h"

namespace tarvex {

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

CAboutDlg::~CAboutDlg() = default;

const MessageMap* CAboutDlg::GetMessageMap() const
{
    static const MessageMap map{CDialog::GetMessageMap(), {}};
    return &map;
}

void CAboutDlg::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

} // namespace tarvex
