// The Python module's own words in the run's messages: where a message
// concerns how the run was called, Python names its own argument (n=None,
// not tarvex-solve's -n), and an array's element is named as NumPy indexes
// it. The rest of every message is the run's, shared with tarvex-solve.
#pragma once

#include "core/pivoting.h"

#include <optional>
#include <string>

#include "run/run_basics.h"
#include "run/run_report.h"

#include <string>
#include <vector>

namespace tarvex::python {

// pivoting="method" or "partial" as the run's Pivoting; std::nullopt for
// anything else (the caller raises ValueError with PivotingError).
std::optional<Pivoting> PivotingOf(const std::string& name);
std::string PivotingError(const std::string& name);

// The message of a failure of run(), "with n=None" naming the order from
// the column file.
std::string PythonFailureText(const DataFileFailure& failure);

// The warnings of run()'s reports in Python's words: "; is n right?" after
// one about numbers the order does not use.
void InFileRunWords(std::vector<RunReport>& reports);

// The warnings of solve()'s reports in Python's words: an input that is not
// finite named as NumPy indexes it ("a[0, 1] is inf", "b[2]" or, for a 2-D
// b, "b[2, 0]" for report j). n is the order.
void InSolveWords(std::vector<RunReport>& reports, int n, bool columns);

} // namespace tarvex::python
