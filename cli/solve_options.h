// SolveOptions: the command line of tarvex-solve.
#pragma once

#include "run/run_request.h"

#include <string>
#include <vector>

namespace tarvex {

struct SolveOptions {
    enum class Action { Run, Help, Version, UsageError };

    Action action = Action::Run;
    bool strict = false; // --strict: every warning ends the run with status 3
    bool report = false; // --report: the run's summary on standard error
    std::string error;   // what is wrong with the command line, for UsageError
    // "-s -": a solution goes to standard output, and so the discrepancies
    // to standard error.
    bool solutionToStandardOutput = false;
    // The run the command line asks for: the matrix file and each pair of
    // column and solution files ("-c b1 -s x1 -c b2 -s x2": two right-hand
    // sides, solved in one elimination), the order (without -n the column
    // file's count) and, with -n, the warning about unused numbers.
    RunRequest run;

    // The files of the run.
    const RunFiles& Files() const { return std::get<RunFiles>(run.inputs); }

    // Reads the options of cli/solve_option_table.h (each with a value as
    // "-n 5", "-n5", "--dimension 5" or "--dimension=5"; for -n and -m the
    // last one given counts). Each -c pairs with the -s of the same rank;
    // given more than once, they must come in equal numbers. "--" ends the
    // options; no other argument is taken. The file name "-" stands for
    // standard input (for one input file only) or standard output (for one
    // solution only); the names given to the run are then /dev/stdin and
    // /dev/stdout. A solution file may not be named twice.
    static SolveOptions Parse(const std::vector<std::string>& arguments);
};

} // namespace tarvex
