#include "cli/solve_words.h"

namespace tarvex {

std::string SolveFailureText(const DataFileFailure& failure) { return failure.Text("without -n"); }

std::string SolveWarningText(const RunWarning& warning)
{
    if (warning.kind == RunWarningKind::UnusedNumbers)
        return warning.text + "; is -n right?";
    return warning.text;
}

} // namespace tarvex
