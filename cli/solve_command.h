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

// The program that runs the command, as its messages, version, usage line
// and --help name it: tarvex-solve, or another that runs the same command
// its own way with options of its own (tarvex-solve-mpi).
struct SolveProgram {
    std::string name = "tarvex-solve";
    std::string usage;      // its own options for the usage line: " [-g ROWSxCOLUMNS]"
    std::string about;      // a paragraph of --help after the first, ending in "\n"
    std::string optionHelp; // its own options in --help's form (cli/solve_option_table.h), before -h
};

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

// The command with runner in place of TryRun, run by program: its name
// where tarvex-solve's would be, its options in the usage line and --help.
int RunSolveCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err, int progressTerminal,
                    const SolveRunner& runner, const SolveProgram& program = SolveProgram());

} // namespace tarvex
