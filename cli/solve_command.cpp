#include "cli/solve_command.h"

#include "cli/progress_display.h"
#include "cli/solve_options.h"
#include "run/number_format.h"
#include "run/run_computation.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

namespace tarvex {

namespace {

constexpr char kHelp[] =
    "Solves the linear system A x = b of order N, reading A and b from text\n"
    "files, writes x to the solution file (one element per line, 15 significant\n"
    "digits) and prints the discrepancy, the sum of squares of A x - b.\n"
    "\n"
    "  -n, --dimension N         the order of the system, 0 to 10000 (default 3)\n"
    "  -m, --matrix MATRIX       the N x N elements of A, row by row (default m.dat)\n"
    "  -c, --column COLUMN       the N elements of b (default s.dat)\n"
    "  -s, --solution SOLUTION   the file that receives x (default solution.dat)\n"
    "  -h, --help                show this help and exit\n"
    "  -V, --version             show the version and exit\n"
    "\n"
    "A file name - reads the matrix or the column (not both) from standard\n"
    "input, or writes the solution to standard output; the discrepancy then\n"
    "goes to standard error. A read from a pipe or terminal ends as soon as\n"
    "the numbers the order needs have arrived.\n"
    "\n"
    "Numbers are separated by whitespace, in any line layout, with the point as\n"
    "decimal separator. A read error names the file, the folder of a relative\n"
    "name, the position, the word there and its likely cause. The solution file\n"
    "is replaced only once it is complete. Exit status: 0 on success, 1 when a\n"
    "file cannot be read or written, 2 for a wrong command line.\n";

void PrintError(std::FILE* err, const char* message)
{
    std::fputs("tarvex-solve: ", err);
    std::fputs(message, err);
    std::fputs("\n", err);
}

// Flushes out; false (with the error printed) when the output was lost.
bool Finish(std::FILE* out, std::FILE* err)
{
    if (std::fflush(out) == 0 && !std::ferror(out))
        return true;
    const std::string message = std::string("Cannot write the standard output: ") + ::strerrordesc_np(errno) + ".";
    PrintError(err, message.c_str());
    return false;
}

int Run(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err, int progressTerminal)
{
    const SolveOptions options = SolveOptions::Parse(arguments);
    switch (options.action) {
    case SolveOptions::Action::UsageError:
        PrintError(err, options.error.c_str());
        std::fputs(kUsage, err);
        std::fputs("Try 'tarvex-solve --help' for more.\n", err);
        return kExitUsage;
    case SolveOptions::Action::Help:
        std::fputs(kUsage, out);
        std::fputs(kHelp, out);
        return Finish(out, err) ? kExitSuccess : kExitFailure;
    case SolveOptions::Action::Version:
        std::fputs("tarvex-solve " TARVEX_VERSION "\n", out);
        return Finish(out, err) ? kExitSuccess : kExitFailure;
    case SolveOptions::Action::Run:
        break;
    }

    float discrepancy = 0.0f;
    try {
        std::unique_ptr<ProgressDisplay> progress;
        if (progressTerminal >= 0)
            progress = std::make_unique<ProgressDisplay>(progressTerminal);
        discrepancy = RunComputation(options.matrixFile.c_str(), options.columnFile.c_str(),
                                     options.solutionFile.c_str(), options.dimension, progress.get());
    } catch (const std::bad_alloc&) {
        PrintError(err, "Out of memory.");
        return kExitFailure;
    } catch (const std::exception& error) {
        PrintError(err, error.what());
        return kExitFailure;
    }
    // As the dialog shows it: 6 significant digits, three exponent digits.
    // With the solution on standard output, it goes to standard error.
    const std::string text = FormatNumber(static_cast<double>(discrepancy), 6) + "\n";
    std::fputs(text.c_str(), options.solutionToStandardOutput ? err : out);
    return Finish(out, err) ? kExitSuccess : kExitFailure;
}

} // namespace

int RunSolveCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err, int progressTerminal)
{
    // Memory may run out anywhere, also in reading the options or in
    // writing the result, not only in the run.
    try {
        return Run(arguments, out, err, progressTerminal);
    } catch (const std::bad_alloc&) {
        PrintError(err, "Out of memory.");
        return kExitFailure;
    }
}

} // namespace tarvex
