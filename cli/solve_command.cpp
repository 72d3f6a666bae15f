#include "cli/solve_command.h"

#include "cli/command_observer.h"
#include "cli/solve_option_table.h"
#include "cli/solve_options.h"
#include "cli/solve_words.h"
#include "run/number_format.h"
#include "run/run_computation.h"
#include "run/run_warnings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace tarvex {

namespace {

// --help: what the program does, its options (cli/solve_option_table.h)
// and then the rest.
constexpr char kHelpStart[] =
    "Solves the linear system A x = b, reading A and b from data files, writes x\n"
    "to the solution file (one element per line, 15 significant digits) and\n"
    "prints the discrepancy, the sum of squares of A x - b.\n"
    "\n";

constexpr char kHelpEnd[] =
    "\n"
    "A file name - reads the matrix or the column (not both) from standard\n"
    "input, or writes the solution to standard output; the discrepancy then\n"
    "goes to standard error. With -n, a read from a pipe or terminal ends as\n"
    "soon as the numbers the order needs have arrived; without it both files\n"
    "are read to their end.\n"
    "\n"
    "With several pairs (-c b1 -s x1 -c b2 -s x2 ...), each solution file is the\n"
    "one a run with that column file alone writes, and the discrepancies are\n"
    "printed one per line in the order given. Every input is read before any\n"
    "solution is written; a solution file that cannot be written stops the run\n"
    "there, after the discrepancies of those written before it. No two solution\n"
    "files may be one file, and none may be an input file.\n"
    "\n"
    "Numbers are separated by whitespace, in any line layout, with the point as\n"
    "decimal separator. A read error names the file, the folder of a relative\n"
    "name, the position, the word there and its likely cause. The solution file\n"
    "is replaced only once it is complete.\n"
    "\n"
    "Besides text, the matrix and column files may be NumPy .npy files (float64,\n"
    "float32, float16, integers or booleans) or Matrix Market files (array or\n"
    "coordinate; real or integer; general, symmetric or skew-symmetric), each\n"
    "known by its first bytes, not by its name, on standard input and pipes\n"
    "too (read then to their end).\n"
    "\n"
    "Warnings (on standard error, after the discrepancy; the solution is written):\n"
    "  the solution or the discrepancy is not finite, with the cause: a singular\n"
    "  matrix, an input number beyond the double range, the numbers outgrowing it;\n"
    "  the matrix is singular to working precision (estimated reciprocal condition\n"
    "  below the machine epsilon): x is not usable;\n"
    "  the method broke down on a matrix that is not singular (a zero pivot left,\n"
    "  or an overflow after a tiny pivot or a large growth): --pivoting partial\n"
    "  (with --refine) solves it;\n"
    "  the solution is inaccurate: its backward error eta is above 1e-8;\n"
    "  x may be wrong from its k-th significant digit: the bound on its relative\n"
    "  error from the estimated condition is above 1e-6;\n"
    "  the refinement diverged: the x of the smallest backward error is kept;\n"
    "  with -n, a file holds more numbers than the order uses.\n"
    "\n"
    "Exit status:\n"
    "  0    success (also after a warning about an inaccurate solution or unused\n"
    "       numbers, unless --strict)\n"
    "  1    a file cannot be read or written, or no memory\n"
    "  2    a wrong command line\n"
    "  3    the solution is written but not usable: not finite, or the matrix is\n"
    "       singular to working precision (or, with --strict, any warning)\n"
    "  130  stopped by Ctrl+C (SIGINT), 143 stopped by kill (SIGTERM)\n";

void PrintError(std::FILE* err, const SolveProgram& program, const char* message)
{
    std::fputs((program.name + ": ").c_str(), err);
    std::fputs(message, err);
    std::fputs("\n", err);
}

// The exit status a run's report calls for.
int StatusOf(const RunReport& report, const SolveOptions& options)
{
    if (report.Unusable() || (options.strict && !report.warnings.empty()))
        return kExitUntrusted;
    return kExitSuccess;
}

// The warnings of the run and, asked for, the summary of each right-hand
// side after its own warnings (with several, headed by its column file's
// name); those about the matrix come first, once. Made whole before
// anything is printed: memory that runs out then stops the command before
// the discrepancy is shown.
std::string RunNotes(const RunResult& result, const SolveOptions& options, const SolveProgram& program)
{
    const std::vector<RunColumn>& columns = options.Files().columns;
    const std::vector<ListedWarning> listed = ListWarnings(result.reports, columns);
    std::string notes;
    const auto note = [&](const ListedWarning& warning) {
        notes += program.name + ": warning: " + warning.prefix + SolveWarningText(*warning.warning) + "\n";
    };
    for (const ListedWarning& warning : listed)
        if (warning.side == ListedWarning::kMatrixSide)
            note(warning);
    for (std::size_t j = 0; j < result.reports.size(); ++j) {
        for (const ListedWarning& warning : listed)
            if (warning.side == j)
                note(warning);
        if (options.report) {
            if (columns.size() > 1)
                notes += SideName(columns[j].column.Name()) + "\n";
            notes += FormatRunReport(result.reports[j]);
        }
    }
    return notes;
}

// Flushes out; false (with the error printed) when the output was lost.
bool Finish(std::FILE* out, std::FILE* err, const SolveProgram& program)
{
    if (std::fflush(out) == 0 && !std::ferror(out))
        return true;
    const std::string message = std::string("Cannot write the standard output: ") + ::strerrordesc_np(errno) + ".";
    PrintError(err, program, message.c_str());
    return false;
}

int RunCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err, int progressTerminal,
               const SolveRunner& runner, const SolveProgram& program)
{
    const SolveOptions options = SolveOptions::Parse(arguments);
    const std::string usage = SolveUsage(program.name, program.usage);
    switch (options.action) {
    case SolveOptions::Action::UsageError:
        PrintError(err, program, options.error.c_str());
        std::fputs(usage.c_str(), err);
        std::fputs(("Try '" + program.name + " --help' for more.\n").c_str(), err);
        return kExitUsage;
    case SolveOptions::Action::Help: {
        const std::string about = program.about.empty() ? std::string() : program.about + "\n";
        std::fputs((usage + kHelpStart + about + SolveOptionHelp(program.optionHelp) + kHelpEnd).c_str(), out);
        return Finish(out, err, program) ? kExitSuccess : kExitFailure;
    }
    case SolveOptions::Action::Version:
        std::fputs((program.name + " " TARVEX_VERSION "\n").c_str(), out);
        return Finish(out, err, program) ? kExitSuccess : kExitFailure;
    case SolveOptions::Action::Run:
        break;
    }

    RunResult result;
    RunFailure failure;
    try {
        CommandObserver observer(err, progressTerminal, program.name);
        RunRequest request = options.run;
        request.options.observer = &observer;
        failure = runner(request, result);
    } catch (const std::bad_alloc&) {
        PrintError(err, program, "Out of memory.");
        return kExitFailure;
    } catch (const DataFileError& error) {
        PrintError(err, program, SolveFailureText(error.Failure()).c_str());
        return kExitFailure;
    } catch (const std::exception& error) {
        PrintError(err, program, error.what());
        return kExitFailure;
    }
    // As the dialog shows it: 6 significant digits, three exponent digits,
    // one line per right-hand side. With a solution on standard output,
    // they go to standard error.
    std::string text;
    for (const RunReport& report : result.reports)
        text += FormatNumber(static_cast<double>(report.discrepancy), 6) + "\n";
    // A solution that cannot be written ends the run; the discrepancies of
    // those written before it are told all the same, their files replaced.
    if (failure) {
        std::fputs(text.c_str(), options.solutionToStandardOutput ? err : out);
        std::fflush(out);
        PrintError(err, program, SolveFailureText(*failure).c_str());
        return kExitFailure;
    }
    const std::string notes = RunNotes(result, options, program);
    std::fputs(text.c_str(), options.solutionToStandardOutput ? err : out);
    if (!Finish(out, err, program))
        return kExitFailure;
    std::fputs(notes.c_str(), err);
    int status = kExitSuccess;
    for (const RunReport& report : result.reports)
        status = std::max(status, StatusOf(report, options));
    return status;
}

} // namespace

int RunSolveCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err, int progressTerminal)
{
    return RunSolveCommand(arguments, out, err, progressTerminal,
                           [](const RunRequest& request, RunResult& result) { return TryRun(request, result); });
}

int RunSolveCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err, int progressTerminal,
                    const SolveRunner& runner, const SolveProgram& program)
{
    // Memory may run out anywhere, also in reading the options or in
    // writing the result, not only in the run.
    try {
        return RunCommand(arguments, out, err, progressTerminal, runner, program);
    } catch (const std::bad_alloc&) {
        PrintError(err, program, "Out of memory.");
        return kExitFailure;
    }
}

} // namespace tarvex
