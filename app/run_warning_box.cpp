#include "app/run_warning_box.h"

#include "platform/win_app.h"
#include "platform/window_constants.h"

#include <string>

namespace tarvex {

void ShowRunWarnings(const RunReport& report)
{
    std::string text;
    for (const RunWarning& warning : report.warnings)
        text += (text.empty() ? "" : "\n") + warning.text;
    if (!text.empty())
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

} // namespace tarvex
