#include "cli/solve_options.h"

#include "run/run_computation.h"

#include <charconv>
#include <cstddef>
#include <system_error>

namespace tarvex {

namespace {

struct ValueOption {
    char shortName;
    const char* longName;
};

constexpr char kStandardInputName[] = "/dev/stdin";
constexpr char kStandardOutputName[] = "/dev/stdout";

constexpr ValueOption kValueOptions[] = {{'n', "dimension"}, {'m', "matrix"}, {'c', "column"}, {'s', "solution"}};

// An integer from 0 to kMaxDimension, written in decimal digits alone.
bool ParseDimension(const std::string& text, int& dimension)
{
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    if (first == last || *first < '0' || *first > '9')
        return false;
    int value = 0;
    const std::from_chars_result r = std::from_chars(first, last, value);
    if (r.ec != std::errc() || r.ptr != last || value > kMaxDimension)
        return false;
    dimension = value;
    return true;
}

SolveOptions UsageError(std::string error)
{
    SolveOptions options;
    options.action = SolveOptions::Action::UsageError;
    options.error = std::move(error);
    return options;
}

} // namespace

SolveOptions SolveOptions::Parse(const std::vector<std::string>& arguments)
{
    SolveOptions options;
    bool help = false;
    bool version = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--")
            return i + 1 < arguments.size() ? UsageError("unexpected argument \"" + arguments[i + 1] + "\"") : options;
        if (argument == "-h" || argument == "--help") {
            help = true;
            continue;
        }
        if (argument == "-V" || argument == "--version") {
            version = true;
            continue;
        }
        if (argument == "--strict") {
            options.strict = true;
            continue;
        }
        if (argument == "--report") {
            options.report = true;
            continue;
        }
        if (argument.size() < 2 || argument[0] != '-')
            return UsageError("unexpected argument \"" + argument + "\"");

        const ValueOption* option = nullptr;
        std::string value;
        bool hasValue = false;
        std::string name; // as the user wrote it, for messages
        if (argument[1] == '-') {
            const std::size_t equals = argument.find('=');
            const std::string longName = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            for (const ValueOption& candidate : kValueOptions)
                if (longName == candidate.longName)
                    option = &candidate;
            name = "--" + longName;
            if (equals != std::string::npos) {
                value = argument.substr(equals + 1);
                hasValue = true;
            }
        } else {
            for (const ValueOption& candidate : kValueOptions)
                if (argument[1] == candidate.shortName)
                    option = &candidate;
            name = argument.substr(0, 2);
            if (argument.size() > 2) {
                value = argument.substr(2);
                hasValue = true;
            }
        }
        if (!option)
            return UsageError("unknown option \"" + name + "\"");
        if (!hasValue) {
            if (i + 1 == arguments.size())
                return UsageError("option \"" + name + "\" needs a value");
            value = arguments[++i];
        }
        switch (option->shortName) {
        case 'n':
            if (!ParseDimension(value, options.dimension))
                return UsageError("the dimension must be an integer from 0 to " + std::to_string(kMaxDimension) +
                                  ", not \"" + value + "\"");
            options.dimensionGiven = true;
            break;
        case 'm':
            options.matrixFile = value;
            break;
        case 'c':
            options.columnFile = value;
            break;
        default:
            options.solutionFile = value;
            break;
        }
    }
    // Standard input is one stream: it cannot be read as two files.
    if (options.matrixFile == "-" && options.columnFile == "-")
        return UsageError("standard input (\"-\") can be the matrix or the column, not both");
    if (options.matrixFile == "-")
        options.matrixFile = kStandardInputName;
    if (options.columnFile == "-")
        options.columnFile = kStandardInputName;
    if (options.solutionFile == "-") {
        options.solutionFile = kStandardOutputName;
        options.solutionToStandardOutput = true;
    }
    if (help)
        options.action = Action::Help;
    else if (version)
        options.action = Action::Version;
    return options;
}

} // namespace tarvex
