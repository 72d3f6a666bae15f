#include "app/run_warning_box.h"

#include "platform/win_app.h"
#include "platform/window_constants.h"

#include <string>

namespace tarvex {

std::string WarningSentence(const std::string& warning)
{
    std::string sentence = warning;
    if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z')
        sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
    if (!sentence.empty() && sentence.back() != '.' && sentence.back() != '?')
        sentence += '.';
    return sentence;
}

void ShowRunWarnings(const RunReport& report)
{
    std::string text;
    for (const RunWarning& warning : report.warnings) {
        if (!text.empty())
            text += '\n';
        text += WarningSentence(warning.text);
    }
    if (!text.empty())
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

} // namespace tarvex
