// SolveOptions: the command line of tarvex-solve.
#pragma once

#include <string>
#include <vector>

namespace tarvex {

struct SolveOptions {
    enum class Action { Run, Help, Version, UsageError };

    Action action = Action::Run;
    int dimension = 3;
    bool dimensionGiven = false; // without -n the order is the column file's count
    bool strict = false;         // --strict: every warning ends the run with status 3
    bool report = false;         // --report: the run's summary on standard error
    std::string matrixFile = "m.dat";
    std::string columnFile = "s.dat";
    std::string solutionFile = "solution.dat";
    std::string error; // what is wrong with the command line, for UsageError
    // "-s -": the solution goes to standard output, and so the discrepancy
    // to standard error.
    bool solutionToStandardOutput = false;

    // Reads -n/--dimension, -m/--matrix, -c/--column, -s/--solution (each as
    // "-n 5", "-n5", "--dimension 5" or "--dimension=5"; the last one given
    // counts), --strict, --report, -h/--help and -V/--version. "--" ends the
    // options; no other argument is taken. The file name "-" stands for
    // standard input (for the matrix or the column, not both) or standard
    // output (for the solution); the names given to the run are then
    // /dev/stdin and /dev/stdout.
    static SolveOptions Parse(const std::vector<std::string>& arguments);
};

} // namespace tarvex
