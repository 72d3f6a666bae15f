// The run (run/run_computation.h) with its numbers from sources and its
// solutions to sinks (run/run_sources.h): files, or bytes in memory that
// are read and written exactly as files of their names would be, with the
// same checks in the same order, the same messages, warnings and bytes.
// The run over files is this run over file sources; fuzzing and tests drive
// it without files.
#pragma once

#include "run/run_computation.h"
#include "run/run_failures.h"
#include "run/run_sources.h"

#include <vector>

namespace tarvex {

// A right-hand side of a run and where its solution goes.
struct RunColumn {
    NumberSource column;
    SolutionSink solution;
};

// RunComputation for several right-hand sides, as over RunFiles.
std::vector<float> RunComputation(const NumberSource& matrix, const std::vector<RunColumn>& columns, int dimension,
                                  const RunOptions& options, std::vector<RunReport>& reports);

// The same run, with the message of a data file that fails returned instead
// of thrown as DataFileError (a caller that meets many failures, such as a
// fuzz target, pays for no exception); discrepancies receives one per
// right-hand side when the run succeeds. An order out of range and a
// solution that cannot be written still throw.
RunFailure TryRunComputation(const NumberSource& matrix, const std::vector<RunColumn>& columns, int dimension,
                             const RunOptions& options, std::vector<RunReport>& reports,
                             std::vector<float>& discrepancies);

} // namespace tarvex
