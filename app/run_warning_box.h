// The dialog's warning after a run whose answer cannot be used as it
// stands: the same words tarvex-solve prints, in a box with the exclamation
// icon.
#pragma once

#include "run/run_report.h"

#include <string>

namespace tarvex {

// A warning as the box shows it: a sentence, with a capital letter and a
// full stop (tarvex-solve prints the same words after "warning: ").
std::string WarningSentence(const std::string& warning);

// Shows the report's warnings, one sentence a line, in one box; nothing when
// there are none.
void ShowRunWarnings(const RunReport& report);

} // namespace tarvex
