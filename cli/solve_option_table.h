// The options of tarvex-solve, written once: each row gives an option's
// names, its value, its handler and its words, and from the table come the
// parsing (cli/solve_options.cpp), the usage line, the option list of
// --help and the option table of README.md (a test holds README to it).
// Every row must have a handler (a row without one does not compile), so
// that an option cannot be listed without being parsed.
//
// --help lists each option as "  -x, --long VALUE" (or "      --long" for
// one without a short name), its text starting at column kHelpColumn, and
// a longer text going on in lines indented to that column: one regular form,
// for man pages and completion made from it.
#pragma once

#include "run/run_basics.h"

#include <span>
#include <string>
#include <vector>

namespace tarvex {

// What the options set while the command line is read, before it becomes
// the run's request.
struct ParsedArguments {
    bool help = false;
    bool version = false;
    bool strict = false;
    bool report = false;
    bool partialPivoting = false; // --pivoting partial
    bool refine = false;
    bool dimensionGiven = false;
    int dimension = 0;
    InfNanForm infNan = InfNanForm::Original; // --inf-nan
    std::string matrix;                       // the last -m, or the default
    std::vector<std::string> columns;         // each -c, in order
    std::vector<std::string> solutions;       // each -s, in order
};

struct SolveOption {
    char shortName;        // '\0': none
    const char* longName;  // without "--"
    const char* valueName; // nullptr for a flag
    // Applies the option (with its value, "" for a flag); returns what is
    // wrong with the value, or "" when it is taken. A reference, so that a
    // row cannot be written without one.
    std::string (&apply)(ParsedArguments& parsed, const std::string& value);
    bool inUsage;             // listed in the usage line
    const char* help;         // --help's text, lines parted by "\n"; "{max}" is the largest
                              // order, "{default}" the default value
    const char* meaning;      // README's table: what it is
    const char* defaultValue; // the default value (a file name), or nullptr
    const char* defaultText;  // README's table: the default where there is no default value, or ""
};

// Every option, in the order --help lists them.
std::span<const SolveOption> SolveOptionTable();

// The option named by "--long" (without the dashes) or "-x", or null.
const SolveOption* FindLongOption(const std::string& longName);
const SolveOption* FindShortOption(char shortName);

// The largest order the command line takes.
int SolveMaxOrder();

// "Usage: tarvex-solve [-n N] ... [--report]\n"; for another program that
// runs the command, its name and its own options (" [-g ROWSxCOLUMNS]")
// after tarvex-solve's.
std::string SolveUsage(const std::string& program = "tarvex-solve", const std::string& ownOptions = "");

// --help's list of options, one line or more each, each ending in "\n";
// another program's own options (lines of the same form) come before -h.
std::string SolveOptionHelp(const std::string& ownOptions = "");

// README's table of options: its header and one row per option, each line
// ending in "\n".
std::string SolveOptionReadmeTable();

// The column where --help's texts start.
inline constexpr std::size_t kHelpColumn = 28;

} // namespace tarvex
