// CAboutDlg: the About box, with the icon, the name and version and the
// maker's notice, closed with OK. Everything else is the dialog's default.
#pragma once

#include "platform/dialog.h"

namespace tarvex {

class CAboutDlg : public CDialog {
public:
    CAboutDlg();
    ~CAboutDlg() override;

    const MessageMap* GetMessageMap() const override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

} // namespace tarvex
