// tarvex-solve's own words in the run's messages: where a failure or a
// warning concerns how the order was asked for, the command line names its
// option (-n). The rest of every message is the run's, shared with the
// dialog, Python and the library.
#pragma once

#include "run/run_basics.h"
#include "run/run_report.h"

#include <string>

namespace tarvex {

// The message of a failure, "without -n" naming the order from the column
// file.
std::string SolveFailureText(const DataFileFailure& failure);

// The text of a warning, with "; is -n right?" after one about numbers the
// order does not use.
std::string SolveWarningText(const RunWarning& warning);

} // namespace tarvex
