// The dialog's warning after a run whose answer cannot be used as it
// stands: the same words tarvex-solve prints, in a box with the exclamation
// icon.
#pragma once

#include "run/run_report.h"

namespace tarvex {

// Shows the report's warnings, one a line, in one box; nothing when there
// are none.
void ShowRunWarnings(const RunReport& report);

} // namespace tarvex
