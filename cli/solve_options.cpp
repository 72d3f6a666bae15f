#include "cli/solve_options.h"

#include "cli/solve_option_table.h"
#include "run/run_basics.h"
#include "run/same_file.h"

#include <algorithm>
#include <cstddef>

namespace tarvex {

namespace {

constexpr char kStandardInputName[] = "/dev/stdin";
constexpr char kStandardOutputName[] = "/dev/stdout";

// "1 column file", "2 column files".
std::string Counted(std::size_t count, const char* what)
{
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

SolveOptions UsageError(std::string error)
{
    // Starts from fresh defaults, so nothing read before the mistake reaches the caller.
    SolveOptions options;
    options.action = SolveOptions::Action::UsageError;
    options.error = std::move(error);
    return options;
}

// The file name "-" as the run names the stream it stands for.
std::string InputName(const std::string& name) { return name == "-" ? kStandardInputName : name; }
std::string OutputName(const std::string& name) { return name == "-" ? kStandardOutputName : name; }

} // namespace

SolveOptions SolveOptions::Parse(const std::vector<std::string>& arguments)
{
    SolveOptions options;
    ParsedArguments parsed;
    parsed.matrix = kDefaultMatrixFile;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--") {
            if (i + 1 < arguments.size())
                return UsageError("unexpected argument \"" + arguments[i + 1] + "\"");
            break;
        }
        if (argument.size() < 2 || argument[0] != '-')
            return UsageError("unexpected argument \"" + argument + "\"");

        // "--long", "--long=VALUE", "--long VALUE"; "-x", "-xVALUE", "-x VALUE".
        const SolveOption* option = nullptr;
        std::string value;
        bool hasValue = false;
        std::string name; // as the user wrote it, for messages
        if (argument[1] == '-') {
            const std::size_t equals = argument.find('=');
            const std::string longName = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            option = FindLongOption(longName);
            name = "--" + longName;
            if (equals != std::string::npos) {
                value = argument.substr(equals + 1);
                hasValue = true;
            }
        } else {
            option = FindShortOption(argument[1]);
            name = argument.substr(0, 2);
            if (argument.size() > 2) {
                value = argument.substr(2);
                hasValue = true;
            }
        }
        // A flag takes no value: "--strict=yes" and "-hx" name no option.
        if (!option || (!option->valueName && hasValue))
            return UsageError("unknown option \"" + name + "\"");
        if (option->valueName && !hasValue) {
            if (i + 1 == arguments.size())
                return UsageError("option \"" + name + "\" needs a value");
            value = arguments[++i];
        }
        const std::string error = option->apply(parsed, value);
        if (!error.empty())
            return UsageError(error);
    }
    options.strict = parsed.strict;
    options.report = parsed.report;
    const std::string& matrix = parsed.matrix;
    std::vector<std::string>& columns = parsed.columns;
    std::vector<std::string>& solutions = parsed.solutions;
    const bool dimensionGiven = parsed.dimensionGiven;
    const int dimension = parsed.dimension;

    // Several right-hand sides come in pairs, the i-th column file with the
    // i-th solution file; one of each may be left to its default.
    if ((columns.size() > 1 || solutions.size() > 1) && columns.size() != solutions.size())
        return UsageError(Counted(columns.size(), "column file") + " and " +
                          Counted(solutions.size(), "solution file") +
                          ": give each column file its own solution file, in pairs (-c COLUMN -s SOLUTION ...)");
    if (columns.empty())
        columns.push_back(kDefaultColumnFile);
    if (solutions.empty())
        solutions.push_back(kDefaultSolutionFile);

    // Standard input is one stream: it cannot be read as two files, nor
    // standard output take two solutions. A solution file named twice would
    // lose the first solution.
    const auto count = [](const std::vector<std::string>& names, const std::string& name) {
        return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
    };
    const std::size_t standardInputs = count(columns, "-") + (matrix == "-" ? 1 : 0);
    if (standardInputs > 1)
        return UsageError(columns.size() == 1 ? "standard input (\"-\") can be the matrix or the column, not both"
                                              : "standard input (\"-\") can be only one of the input files");
    if (count(solutions, "-") > 1)
        return UsageError("standard output (\"-\") can take only one of the solutions");
    if (const std::string clash = SolutionFileClash(matrix, columns, solutions, InputName, OutputName); !clash.empty())
        return UsageError(clash);
    options.solutionToStandardOutput = count(solutions, "-") > 0;

    RunFiles files{NumberSource(InputName(matrix)), {}};
    for (std::size_t j = 0; j < columns.size(); ++j)
        files.columns.push_back({NumberSource(InputName(columns[j])), SolutionSink(OutputName(solutions[j]))});
    options.run.inputs = std::move(files);
    options.run.order = dimensionGiven ? RunOrder(dimension) : RunOrder::FromColumnFile();
    options.run.options.pivoting = parsed.partialPivoting ? Pivoting::kPartial : Pivoting::kMethod;
    options.run.options.refine = parsed.refine;
    options.run.options.infNan = parsed.infNan;
    if (parsed.help)
        options.action = Action::Help;
    else if (parsed.version)
        options.action = Action::Version;
    return options;
}

} // namespace tarvex
