// The tarvex-solve command: parses its arguments, runs the computation and
// reports the discrepancy or the error.
#pragma once

#include "run/run_basics.h"
#include "run/run_request.h"
#include "run/run_result.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tarvex {

// Exit statuses.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1; // a file that fails, or no memory
inline constexpr int kExitUsage = 2;
// The solution is written but cannot be used as it stands: x or the
// discrepancy is not finite, or (with --strict) any warning was given.
inline constexpr int kExitUntrusted = 3;

// Runs the command for arguments (without the program name). Prints the
// discrepancy on out, errors as "tarvex-solve: MESSAGE" and warnings as
// "tarvex-solve: warning: TEXT" on err, and returns
// the exit status. Progress goes to the terminal progressTerminal when that
// is not negative.
int RunSolveCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err, int progressTerminal);

// What does the run for the command: TryRun (run/run_computation.h), or a
// program's own run of the same request with the same results and
// failures (returned, or thrown as TryRun throws them).
using SolveRunner = std::function<RunFailure(const RunRequest& request, RunResult& result)>;

// The command with runner in place of TryRun.
int RunSolveCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err, int progressTerminal,
                    const SolveRunner& runner);

} // namespace tarvex
