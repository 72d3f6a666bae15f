// CEquationApp: Tarvex's application object. Its InitInstance shows the main
// dialog modally and ends the program when the dialog closes.
#pragma once

#include "platform/win_app.h"

namespace tarvex {

class CEquationApp : public CWinApp {
public:
    CEquationApp();
    ~CEquationApp() override;

    const MessageMap* GetMessageMap() const override;
    bool InitInstance() override;
};

} // namespace tarvex
