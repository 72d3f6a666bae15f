#include "app/run_warning_box.h"

#include "platform/win_app.h"
#include "platform/window_constants.h"
#include "run/run_warnings.h"

#include <string>
#include <string_view>

namespace tarvex {

namespace {

// The dialog keeps the original method: its user takes the remedy to
// tarvex-solve.
constexpr std::string_view kDialogRemedy = "tarvex-solve --pivoting partial --refine solves it";

} // namespace

std::string WarningSentence(const std::string& warning)
{
    std::string sentence = warning;
    const std::string_view remedy = kMethodRemedy;
    for (std::size_t at; (at = sentence.find(remedy)) != std::string::npos;)
        sentence.replace(at, remedy.size(), kDialogRemedy);
    // x is a name: the sentence begins with what it names.
    if (sentence.rfind("x ", 0) == 0)
        sentence.insert(0, "the solution ");
    if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z')
        sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
    if (!sentence.empty() && sentence.back() != '.' && sentence.back() != '?')
        sentence += '.';
    return sentence;
}

std::string WarningBoxText(const RunReport& report)
{
    std::string text;
    bool remedyNamed = false;
    for (const RunWarning& warning : report.warnings) {
        if (!text.empty())
            text += '\n';
        text += WarningSentence(warning.text);
        remedyNamed = remedyNamed || warning.text.find(kMethodRemedy) != std::string::npos;
    }
    // Where the method failed on a matrix that can be solved, the box says
    // how, once, whatever the warning that came first.
    if (report.methodFailedOnSolvable && !remedyNamed && !text.empty())
        text += "\nThe matrix is not singular: " + std::string(kDialogRemedy) + '.';
    return text;
}

void ShowRunWarnings(const RunReport& report)
{
    const std::string text = WarningBoxText(report);
    if (!text.empty())
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

} // namespace tarvex
