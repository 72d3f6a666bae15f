#include "run/run_warnings.h"

#include "run/file_description.h"
#include "run/number_format.h"
#include "run/read_failure_text.h"
#include "run/run_failures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvex {

namespace {

std::string Count(std::uint64_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Figure(double value) { return FormatNumber(value, 3); }

// "the smallest pivot is 1e-020, at step 1": steps and columns count from 1.
std::string SmallestPivot(const EliminationSummary& summary)
{
    return "the smallest pivot is " + Figure(summary.smallestPivot) + ", at step " +
           std::to_string(summary.smallestPivotStep + 1);
}

// Where the input's number `index` is: "row 1, column 2" in the matrix,
// "element 3" in a column.
std::string Position(const InputFacts& input, int order)
{
    const std::uint64_t index = static_cast<std::uint64_t>(input.firstNonFinite);
    if (std::string(input.role) == "matrix")
        return MatrixPosition(index, static_cast<std::uint64_t>(order));
    return "element " + std::to_string(index + 1);
}

// An input number beyond the double range, read as an infinity (a file's),
// or an array's element that is not finite.
std::string NonFiniteInputText(const InputFacts& input, int order)
{
    const std::string position = Position(input, order);
    if (input.file == nullptr) {
        const char* reads = std::isnan(input.value) ? "a NaN" : input.value < 0 ? "-infinity" : "infinity";
        return std::string("the ") + input.role + " holds " + reads + " at " + position;
    }
    const std::string reads = input.value < 0 ? "-infinity" : "infinity";
    const std::string file = std::string("the ") + input.role + " file holds ";
    if (input.text.empty())
        return file + "a number beyond the double range at " + position + ": it reads as " + reads;
    return file + input.text + " at " + position + ", beyond the double range: it reads as " + reads;
}

// A file that holds more than the numbers the order uses.
std::string UnusedNumbersText(const InputFacts& input, int order)
{
    // The name as given ("m.dat"), or the stream it stands for.
    std::string file = DescribeFile(input.role, input.file);
    if (file.find(" file on standard ") == std::string::npos)
        file = std::string(input.role) + " file \"" + input.file + "\"";
    return "the " + file + " holds more than the " + Count(input.used, "number", "numbers") + " that order " +
           std::to_string(order) + " uses";
}

// "1st", "2nd", "3rd", "4th", "11th", "21st".
std::string Ordinal(std::uint64_t number)
{
    const std::uint64_t last = number % 10;
    const bool teen = number % 100 >= 11 && number % 100 <= 13;
    const char* suffix = teen || last == 0 || last > 3 ? "th" : last == 1 ? "st" : last == 2 ? "nd" : "rd";
    return std::to_string(number) + suffix;
}

// A file that goes on with text right after the last number used: the
// number used is the part before it, as the original program reads it.
std::string LeftoverTextText(const InputFacts& input)
{
    std::string text = std::string("the ") + input.role + " file continues with \"" + ShowBytes(input.leftover.text) +
                       "\" right after its " + Ordinal(input.used) + " number";
    if (!input.leftover.question.empty())
        text += ": " + input.leftover.question;
    return text;
}

// The first significant digit of x that a relative error of `bound` may
// change: 1 for 0.5, 6 for 3e-6.
int FirstWrongDigit(double bound)
{
    if (!(bound < 1.0))
        return 1;
    const double digits = std::floor(-std::log10(bound));
    return static_cast<int>(std::clamp(digits, 0.0, 30.0)) + 1;
}

// A pivot below this relative to its row is tiny; elements grown by more
// than its reciprocal have grown far.
constexpr double kTinyPivot = 1e-6;

bool HasTinyPivot(const EliminationSummary& s)
{
    return s.smallestNonZeroPivotStep >= 0 && s.smallestNonZeroPivot < kTinyPivot;
}

// Whether the elimination shows a cause of its own for a failure: a pivot
// tiny beside its row, or elements grown far beyond A's. Without one, a back
// substitution that goes beyond the double range does so from the scale of
// A's rows (a row of subnormal numbers), which pivot rows chosen by size
// meet as well.
bool ShowsItsOwnCause(const EliminationSummary& s) { return HasTinyPivot(s) || !(s.growth <= 1.0 / kTinyPivot); }

// Why the method broke down or lost accuracy: a pivot tiny beside its row,
// and how far the elements grew.
std::string MethodCause(const EliminationSummary& s)
{
    const std::string growth = "a growth of the elements by " + Figure(s.growth);
    if (HasTinyPivot(s))
        return "a pivot of " + Figure(s.smallestNonZeroPivot) + " at step " +
               std::to_string(s.smallestNonZeroPivotStep + 1) + " (relative to its row) and " + growth;
    return growth;
}

bool MethodFailed(const WarningFacts& f) { return f.solvabilityChecked && f.solvable; }

// The method's remedy, or an empty text where pivot rows chosen by size do
// not solve this right-hand side either.
std::string MethodRemedy(const WarningFacts& f, const char* before)
{
    return f.remedyFails ? std::string() : before + std::string(kMethodRemedy);
}

bool SingularToWorkingPrecision(const WarningFacts& f)
{
    return f.estimated && f.rcond < std::numeric_limits<double>::epsilon();
}

// What is left to try where the elimination failed on a matrix it can
// solve: pivot rows chosen by size for the method, the refinement for
// those; null where nothing is left.
const char* RemedyLeft(const WarningFacts& f)
{
    if (f.pivoting == Pivoting::kMethod)
        return MethodFailed(f) && !f.remedyFails ? kMethodRemedy : nullptr;
    return f.refined ? nullptr : kRefineRemedy;
}

// x wrong far beyond what the condition explains: its backward error with
// the rows scaled, bound / condition, above the threshold, on a matrix that
// is not singular, is the elimination's failure, not the problem's.
bool FailedBeyondTheCondition(const WarningFacts& f)
{
    const bool solvable = f.pivoting == Pivoting::kMethod ? MethodFailed(f) : true;
    return solvable && f.errorBound > kInaccurateBackwardError * f.condition;
}

std::string BreakdownText(const WarningFacts& f)
{
    std::string what;
    if (f.summary.firstZeroPivot >= 0)
        what = "a zero pivot was left at step " + std::to_string(f.summary.firstZeroPivot + 1) + " after " +
               MethodCause(f.summary);
    else if (f.summary.firstNonFiniteRow >= 0)
        what = "the elimination went beyond the double range after " + MethodCause(f.summary);
    else
        what = "the back substitution went beyond the double range after " + MethodCause(f.summary);
    return "the method broke down: " + what + "; the matrix is not singular (its estimated condition is " +
           Figure(f.solvableCondition) + ")" + MethodRemedy(f, ", and ");
}

std::string SingularToWorkingPrecisionText(const WarningFacts& f)
{
    return "the matrix is singular to working precision: its estimated reciprocal condition is " + Figure(f.rcond) +
           ", below the machine epsilon " + Figure(std::numeric_limits<double>::epsilon()) + ", so x is not usable";
}

std::string IllConditionedText(const WarningFacts& f)
{
    const std::string start = "x may be wrong from its " +
                              Ordinal(static_cast<std::uint64_t>(FirstWrongDigit(f.errorBound))) +
                              " significant digit: its estimated relative error is up to " + Figure(f.errorBound);
    if (FailedBeyondTheCondition(f))
        return start + ", far beyond what the condition of the matrix with its rows scaled, " + Figure(f.condition) +
               ", explains: the method failed, not the problem";
    return start + ", the condition of the matrix with its rows scaled is " + Figure(f.condition);
}

std::string RefinementDivergedText(const WarningFacts& f)
{
    std::string text = "the refinement diverged after " +
                       Count(static_cast<std::uint64_t>(f.refinementSteps), "step", "steps") +
                       ": the x of the smallest backward error, eta " + Figure(f.backwardError) + ", is kept";
    // Pivot rows chosen by size mend the method's factors, not a matrix that
    // is singular to working precision: there no remedy is named.
    if (f.pivoting == Pivoting::kMethod && !SingularToWorkingPrecision(f))
        text += MethodRemedy(f, "; ");
    return text;
}

std::string SingularText(const WarningFacts& f)
{
    const int step = f.summary.firstZeroPivot;
    return "the matrix is singular: after " + Count(static_cast<std::uint64_t>(step), "step", "steps") +
           " no non-zero pivot is left in column " + std::to_string(step + 1);
}

std::string OverflowText(const WarningFacts& f)
{
    const std::string prefix = f.solutionFinite ? "" : "the solution is not finite: ";
    if (f.summary.firstNonFiniteRow >= 0)
        return prefix + "the elimination went beyond the double range in row " +
               std::to_string(f.summary.firstNonFiniteRow + 1) + " of the reduced matrix";
    return prefix + "the back substitution went beyond the double range; " + SmallestPivot(f.summary);
}

std::string DiscrepancyRangeText(const WarningFacts& f)
{
    const std::string shown = FormatNumber(static_cast<double>(f.discrepancy), 6);
    if (std::isfinite(f.sum))
        return "the discrepancy, " + FormatNumber(f.sum, 6) +
               ", is beyond the range of the float it is given in: it shows as " + shown;
    return "the discrepancy, the sum of squares of A x - b, is beyond the double range: it shows as " + shown;
}

std::string InaccurateText(const WarningFacts& f)
{
    const std::string start = "the solution is inaccurate: its backward error eta is " + Figure(f.backwardError) +
                              ", above " + Figure(kInaccurateBackwardError) + "; ";
    // What is left of the remedy with pivot rows chosen by size is the
    // refinement.
    if (f.pivoting == Pivoting::kPartial)
        return start + "the elimination grew the elements by " + Figure(f.summary.growth) +
               (f.refined ? "" : std::string("; ") + kRefineRemedy);
    // A growth with pivots of a fair size is the cause where no pivot is tiny.
    if (f.summary.smallestPivotStep >= 0 && f.summary.smallestPivot >= kTinyPivot)
        return start + "the elements grew by " + Figure(f.summary.growth) + " in the elimination" +
               MethodRemedy(f, "; ");
    return start + SmallestPivot(f.summary) +
           ", and since rows are exchanged only where a pivot is exactly zero, a small pivot is kept and magnifies "
           "the rounding errors" +
           MethodRemedy(f, "; ");
}

// How a rule's warnings go with the others.
enum class Group {
    Each,  // given whenever due
    Cause, // why the answer cannot be used: only the first Cause row that is due,
           // and none after an input that is not finite, which explains whatever follows
};

struct WarningRule {
    RunWarningKind kind;
    Group group;
    const InputFacts WarningFacts::*input; // the input it concerns, or null
    bool (*due)(const WarningFacts&);
    std::string (*text)(const WarningFacts&);
};

template <const InputFacts WarningFacts::*input>
bool HoldsMore(const WarningFacts& f)
{
    return (f.*input).holdsMore;
}
template <const InputFacts WarningFacts::*input>
std::string UnusedNumbers(const WarningFacts& f)
{
    return UnusedNumbersText(f.*input, f.order);
}
template <const InputFacts WarningFacts::*input>
bool HasLeftover(const WarningFacts& f)
{
    return !(f.*input).leftover.text.empty();
}
template <const InputFacts WarningFacts::*input>
std::string LeftoverText(const WarningFacts& f)
{
    return LeftoverTextText(f.*input);
}
template <const InputFacts WarningFacts::*input>
bool NotFinite(const WarningFacts& f)
{
    return (f.*input).firstNonFinite >= 0;
}
template <const InputFacts WarningFacts::*input>
std::string NonFiniteInput(const WarningFacts& f)
{
    return NonFiniteInputText(f.*input, f.order);
}

// Every warning, in the order they are shown.
constexpr WarningRule kRules[] = {
    {RunWarningKind::UnusedNumbers, Group::Each, &WarningFacts::matrix, HoldsMore<&WarningFacts::matrix>,
     UnusedNumbers<&WarningFacts::matrix>},
    {RunWarningKind::UnusedNumbers, Group::Each, &WarningFacts::column, HoldsMore<&WarningFacts::column>,
     UnusedNumbers<&WarningFacts::column>},
    {RunWarningKind::LeftoverText, Group::Each, &WarningFacts::matrix, HasLeftover<&WarningFacts::matrix>,
     LeftoverText<&WarningFacts::matrix>},
    {RunWarningKind::LeftoverText, Group::Each, &WarningFacts::column, HasLeftover<&WarningFacts::column>,
     LeftoverText<&WarningFacts::column>},
    {RunWarningKind::NonFiniteInput, Group::Each, &WarningFacts::matrix, NotFinite<&WarningFacts::matrix>,
     NonFiniteInput<&WarningFacts::matrix>},
    {RunWarningKind::NonFiniteInput, Group::Each, &WarningFacts::column, NotFinite<&WarningFacts::column>,
     NonFiniteInput<&WarningFacts::column>},
    // The method's failure on a matrix that is not singular, before what it
    // would otherwise be taken for.
    {RunWarningKind::Breakdown, Group::Cause, nullptr,
     [](const WarningFacts& f) {
         return MethodFailed(f) && (f.summary.firstZeroPivot >= 0 || f.summary.firstNonFiniteRow >= 0 ||
                                    (!f.solutionFinite && ShowsItsOwnCause(f.summary)));
     },
     BreakdownText},
    {RunWarningKind::Singular, Group::Cause, nullptr,
     [](const WarningFacts& f) { return f.summary.firstZeroPivot >= 0; }, SingularText},
    {RunWarningKind::Overflow, Group::Cause, nullptr,
     [](const WarningFacts& f) { return !f.solutionFinite || f.summary.firstNonFiniteRow >= 0; }, OverflowText},
    {RunWarningKind::SingularToWorkingPrecision, Group::Cause, nullptr, SingularToWorkingPrecision,
     SingularToWorkingPrecisionText},
    {RunWarningKind::DiscrepancyRange, Group::Cause, nullptr,
     [](const WarningFacts& f) { return !std::isfinite(f.discrepancy); }, DiscrepancyRangeText},
    {RunWarningKind::Inaccurate, Group::Cause, nullptr,
     [](const WarningFacts& f) { return f.backwardError > kInaccurateBackwardError; }, InaccurateText},
    {RunWarningKind::RefinementDiverged, Group::Each, nullptr,
     [](const WarningFacts& f) { return f.refined && f.refinementDiverged; }, RefinementDivergedText},
    {RunWarningKind::IllConditioned, Group::Each, nullptr,
     [](const WarningFacts& f) {
         return f.estimated && f.solutionFinite && f.summary.firstZeroPivot < 0 &&
                f.rcond >= std::numeric_limits<double>::epsilon() && f.errorBound > kIllConditionedError;
     },
     IllConditionedText},
};

} // namespace

std::vector<RunWarning> DecideWarnings(const WarningFacts& facts)
{
    std::vector<RunWarning> warnings;
    bool explained = false; // a cause is given, or an input that is not finite explains it all
    for (const WarningRule& rule : kRules) {
        if ((rule.group == Group::Cause && explained) || !rule.due(facts))
            continue;
        RunWarning warning{rule.kind, rule.text(facts)};
        if (rule.input) {
            const InputFacts& input = facts.*rule.input;
            warning.ofMatrixFile = rule.input == &WarningFacts::matrix;
            if (input.file)
                warning.file = input.file;
            if (rule.kind == RunWarningKind::NonFiniteInput) {
                warning.index = input.firstNonFinite;
                warning.value = input.value;
            }
        }
        explained = explained || rule.group == Group::Cause || rule.kind == RunWarningKind::NonFiniteInput;
        warnings.push_back(std::move(warning));
    }
    // The elimination's failure on a matrix that can be solved names its
    // remedy once: where no warning has (the cause given was the
    // discrepancy's range, or none, the normwise eta being small), the one
    // that says x is wrong does.
    const char* remedy = RemedyLeft(facts);
    if (remedy && (facts.pivoting == Pivoting::kMethod || FailedBeyondTheCondition(facts))) {
        const auto names = [remedy](const RunWarning& w) { return w.text.find(remedy) != std::string::npos; };
        const auto wrong = [](const RunWarning& w) { return w.kind == RunWarningKind::IllConditioned; };
        const auto at = std::find_if(warnings.begin(), warnings.end(), wrong);
        if (at != warnings.end() && std::none_of(warnings.begin(), warnings.end(), names))
            at->text += std::string("; ") + remedy;
    }
    return warnings;
}

std::vector<ListedWarning> ListWarnings(const std::vector<RunReport>& reports, const std::vector<RunColumn>& columns)
{
    std::vector<ListedWarning> listed;
    if (reports.size() == 1) {
        for (const RunWarning& warning : reports.front().warnings)
            listed.push_back({0, &warning, std::string()});
        return listed;
    }
    if (reports.empty())
        return listed;
    for (const RunWarning& warning : reports.front().warnings)
        if (warning.ofMatrixFile)
            listed.push_back({ListedWarning::kMatrixSide, &warning, std::string()});
    // (A warning about numbers beyond the order names its file itself.)
    for (std::size_t j = 0; j < reports.size(); ++j)
        for (const RunWarning& warning : reports[j].warnings)
            if (!warning.ofMatrixFile)
                listed.push_back({j, &warning,
                                  warning.kind == RunWarningKind::UnusedNumbers
                                      ? std::string()
                                      : SideName(columns[j].column.Name()) + ": "});
    return listed;
}

std::string SideName(const std::string& columnFile)
{
    if (DescriptorNamed(columnFile.c_str()) == 0)
        return "column file on standard input";
    return "column file \"" + columnFile + "\"";
}

} // namespace tarvex
