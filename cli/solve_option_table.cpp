#include "cli/solve_option_table.h"

#include "run/run_basics.h"
#include "run/run_request.h"

#include <charconv>
#include <system_error>

namespace tarvex {

namespace {

// An integer from 0 to SolveMaxOrder(), written in decimal digits alone.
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
    if (r.ec != std::errc() || r.ptr != last || value > SolveMaxOrder())
        return false;
    dimension = value;
    return true;
}

std::string Dimension(ParsedArguments& parsed, const std::string& value)
{
    if (!ParseDimension(value, parsed.dimension))
        return "the dimension must be an integer from 0 to " + std::to_string(SolveMaxOrder()) + ", not \"" + value +
               "\"";
    parsed.dimensionGiven = true;
    return std::string();
}

std::string Matrix(ParsedArguments& parsed, const std::string& value)
{
    parsed.matrix = value;
    return std::string();
}

std::string Column(ParsedArguments& parsed, const std::string& value)
{
    parsed.columns.push_back(value);
    return std::string();
}

std::string Solution(ParsedArguments& parsed, const std::string& value)
{
    parsed.solutions.push_back(value);
    return std::string();
}

std::string PivotingOf(ParsedArguments& parsed, const std::string& value)
{
    if (value == "partial")
        parsed.partialPivoting = true;
    else if (value == "method")
        parsed.partialPivoting = false;
    else
        return "the pivoting must be \"partial\" or \"method\", not \"" + value + "\"";
    return std::string();
}

std::string InfNan(ParsedArguments& parsed, const std::string& value)
{
    if (value == "original")
        parsed.infNan = InfNanForm::Original;
    else if (value == "c")
        parsed.infNan = InfNanForm::C;
    else
        return "the form of infinities and NaNs must be \"original\" or \"c\", not \"" + value + "\"";
    return std::string();
}

template <bool ParsedArguments::*flag>
std::string Set(ParsedArguments& parsed, const std::string&)
{
    parsed.*flag = true;
    return std::string();
}

// clang-format off
constexpr SolveOption kOptions[] = {
    {'n', "dimension", "N", Dimension, true,
     "the order of the system, 0 to {max}; without it the\n"
     "order is the count of numbers in the column file,\n"
     "and the matrix file must hold exactly its square",
     "the order of the system, an integer from 0 to {max}", nullptr, "the column file's count"},
    {'m', "matrix", "MATRIX", Matrix, true,
     "the N x N elements of A, row by row (default\n"
     "{default}): text, or a NumPy .npy or Matrix Market\n"
     "file, each known by its content",
     "the N x N elements of A, row by row: text, NumPy `.npy` or Matrix Market, known by the content",
     kDefaultMatrixFile, ""},
    {'c', "column", "COLUMN", Column, true,
     "the N elements of b (default {default}), in any of\n"
     "the matrix file's formats",
     "the N elements of b, in any of the matrix file's formats", kDefaultColumnFile, ""},
    {'s', "solution", "SOLUTION", Solution, true,
     "the file that receives x (default {default});\n"
     "a name ending in .npy gets a NumPy .npy file;\n"
     "-c and -s given several times, in pairs, solve\n"
     "for several right-hand sides with one elimination",
     "receives x, one element per line (a name ending in `.npy`: a NumPy `.npy` file); -c and -s in pairs solve "
     "several right-hand sides",
     kDefaultSolutionFile, ""},
    {'\0', "inf-nan", "FORM", InfNan, true,
     "how the solution file writes infinities and NaNs:\n"
     "original (1.#INF, -1.#INF, -1.#IND, 1.#QNAN; the\n"
     "default) or c (inf, -inf, nan, as C, NumPy and\n"
     "Octave read them)",
     "how infinities and NaNs are written: `original` (1.#INF, -1.#IND, ...) or `c` (inf, -inf, nan)", nullptr,
     "`original`"},
    {'\0', "strict", nullptr, Set<&ParsedArguments::strict>, true,
     "end with status 3 after any warning",
     "every warning ends the run with status 3", nullptr, ""},
    {'\0', "report", nullptr, Set<&ParsedArguments::report>, true,
     "print a summary of the run on standard error:\n"
     "order, row exchanges, zero pivots left, smallest\n"
     "pivot and its step, growth max|U|/max|A|, backward\n"
     "error eta, the method, the condition estimate, the\n"
     "reciprocal condition, the error bound, the\n"
     "refinement steps, the kernel set and the seconds of\n"
     "each stage",
     "a summary of the run on standard error", nullptr, ""},
    {'\0', "pivoting", "HOW", PivotingOf, true,
     "partial: choose each step's pivot row by size, as\n"
     "partial pivoting does on the unscaled matrix (stable,\n"
     "the same bits on every processor and thread count);\n"
     "method (the default): an exchange only at a zero\n"
     "pivot, the original program's x",
     "partial: each step's pivot row chosen by size; method: the original elimination", nullptr, "method"},
    {'\0', "refine", nullptr, Set<&ParsedArguments::refine>, true,
     "refine x on the elimination's factors with the\n"
     "residual in double-double, up to 10 steps (each\n"
     "right-hand side on its own)",
     "iterative refinement of x with a double-double residual", nullptr, ""},
    {'h', "help", nullptr, Set<&ParsedArguments::help>, false,
     "show this help and exit",
     "the help text, then exit", nullptr, ""},
    {'V', "version", nullptr, Set<&ParsedArguments::version>, false,
     "show the version and exit",
     "the version, then exit", nullptr, ""},
};
// clang-format on

constexpr bool EveryOptionHasItsWordsAndANameOfItsOwn()
{
    for (const SolveOption& option : kOptions) {
        if (option.longName == nullptr || option.help == nullptr || option.meaning == nullptr ||
            option.defaultText == nullptr)
            return false;
        for (const SolveOption& other : kOptions)
            if (&other != &option && option.shortName != '\0' && other.shortName == option.shortName)
                return false;
    }
    return true;
}
static_assert(EveryOptionHasItsWordsAndANameOfItsOwn(),
              "every option of tarvex-solve needs its words and a short name of its own");

// text with each "{name}" replaced by value.
std::string Replaced(std::string text, const std::string& name, const std::string& value)
{
    const std::string field = "{" + name + "}";
    for (std::size_t at; (at = text.find(field)) != std::string::npos;)
        text.replace(at, field.size(), value);
    return text;
}

// An option's text with its fields filled in: the largest order, the
// default value.
std::string Filled(const SolveOption& option, const char* text)
{
    return Replaced(Replaced(text, "max", std::to_string(SolveMaxOrder())), "default",
                    option.defaultValue ? option.defaultValue : "");
}

// "-n N", "--strict": how the usage line names an option.
std::string UsageName(const SolveOption& option)
{
    std::string name = option.shortName ? std::string("-") + option.shortName : std::string("--") + option.longName;
    if (option.valueName)
        name += std::string(" ") + option.valueName;
    return name;
}

} // namespace

std::span<const SolveOption> SolveOptionTable() { return kOptions; }

const SolveOption* FindLongOption(const std::string& longName)
{
    for (const SolveOption& option : kOptions)
        if (longName == option.longName)
            return &option;
    return nullptr;
}

const SolveOption* FindShortOption(char shortName)
{
    for (const SolveOption& option : kOptions)
        if (shortName != '\0' && option.shortName == shortName)
            return &option;
    return nullptr;
}

int SolveMaxOrder() { return RunOptions().maxOrder; }

std::string SolveUsage(const std::string& program, const std::string& ownOptions)
{
    std::string usage = "Usage: " + program;
    for (const SolveOption& option : kOptions) {
        if (option.inUsage)
            usage += " [" + UsageName(option) + "]";
        // Further right-hand sides: -c and -s again, in pairs.
        if (option.shortName == 's')
            usage += " [" + UsageName(*FindShortOption('c')) + " " + UsageName(option) + "]...";
    }
    return usage + ownOptions + "\n";
}

std::string SolveOptionHelp(const std::string& ownOptions)
{
    std::string help;
    for (const SolveOption& option : kOptions) {
        if (option.shortName == 'h')
            help += ownOptions;
        std::string names = option.shortName ? std::string("  -") + option.shortName + ", " : std::string("      ");
        names += std::string("--") + option.longName;
        if (option.valueName)
            names += std::string(" ") + option.valueName;
        // Names too long for the column get their text on the next line.
        if (names.size() + 2 > kHelpColumn)
            names += "\n" + std::string(kHelpColumn, ' ');
        else
            names.resize(kHelpColumn, ' ');
        const std::string text = Filled(option, option.help);
        std::size_t start = 0;
        for (bool first = true;; first = false) {
            const std::size_t end = text.find('\n', start);
            help += first ? names : std::string(kHelpColumn, ' ');
            help += text.substr(start, end == std::string::npos ? std::string::npos : end - start) + "\n";
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    return help;
}

std::string SolveOptionReadmeTable()
{
    std::string table = "| option | meaning | default |\n|---|---|---|\n";
    for (const SolveOption& option : kOptions) {
        const std::string value = option.valueName ? std::string(" ") + option.valueName : std::string();
        std::string names;
        if (option.shortName)
            names = std::string("`-") + option.shortName + value + "`, ";
        names += std::string("`--") + option.longName + value + "`";
        const std::string byDefault =
            option.defaultValue ? std::string("`") + option.defaultValue + "`" : std::string(option.defaultText);
        table += "| " + names + " | " + Filled(option, option.meaning) + " | " +
                 (byDefault.empty() ? std::string() : byDefault + " ") + "|\n";
    }
    return table;
}

} // namespace tarvex
