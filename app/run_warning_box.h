// The dialog's warning after a run whose answer cannot be used as it
// stands: the same words tarvex-solve prints, in a box with the exclamation
// icon.
#pragma once

#include "run/run_report.h"

#include <string>

namespace tarvex {

// A warning as the box shows it: a sentence, with a capital letter and a
// full stop, in the words tarvex-solve prints after "warning: " but for
// the remedy of the method's failure, which names tarvex-solve itself.
std::string WarningSentence(const std::string& warning);

// The box's text: the report's warnings, one sentence a line, and where the
// method failed on a matrix that can be solved, the remedy (once). Empty
// when there are no warnings.
std::string WarningBoxText(const RunReport& report);

// Shows WarningBoxText in one box with the exclamation icon; nothing when
// there are no warnings.
void ShowRunWarnings(const RunReport& report);

} // namespace tarvex
