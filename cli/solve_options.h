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
    // "-s -": a solution goes to standard output, and so the discrepancies
    // to standard error.
    bool solutionToStandardOutput = false;
    // Further right-hand sides, solved with the first in one elimination:
    // "-c b1 -s x1 -c b2 -s x2" gives columnFile b1, solutionFile x1 and the
    // further pair (b2, x2).
    struct FilePair {
        std::string columnFile;
        std::string solutionFile;
    };
    std::vector<FilePair> furtherPairs;

    // Reads -n/--dimension, -m/--matrix, -c/--column, -s/--solution (each as
    // "-n 5", "-n5", "--dimension 5" or "--dimension=5"; for -n and -m the
    // last one given counts), --strict, --report, -h/--help and -V/--version.
    // Each -c pairs with the -s of the same rank; given more than once, they
    // must come in equal numbers. "--" ends the options; no other argument
    // is taken. The file name "-" stands for standard input (for one input
    // file only) or standard output (for one solution only); the names given
    // to the run are then /dev/stdin and /dev/stdout. A solution file may
    // not be named twice.
    static SolveOptions Parse(const std::vector<std::string>& arguments);
};

} // namespace tarvex
