#include "run/run_warnings.h"

#include "run/file_description.h"
#include "run/number_format.h"
#include "run/run_report.h"

#include <cmath>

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

} // namespace

std::string NonFiniteInputWarning(const char* role, const std::string& position, const std::string& text,
                                  double value)
{
    const std::string reads = value < 0 ? "-infinity" : "infinity";
    const std::string file = std::string("the ") + role + " file holds ";
    if (text.empty())
        return file + "a number beyond the double range at " + position + ": it reads as " + reads;
    return file + text + " at " + position + ", beyond the double range: it reads as " + reads;
}

std::string SingularWarning(const EliminationSummary& summary)
{
    const int step = summary.firstZeroPivot;
    return "the matrix is singular: after " + Count(static_cast<std::uint64_t>(step), "step", "steps") +
           " no non-zero pivot is left in column " + std::to_string(step + 1);
}

std::string OverflowWarning(const EliminationSummary& summary, bool solutionFinite)
{
    const std::string prefix = solutionFinite ? "" : "the solution is not finite: ";
    if (summary.firstNonFiniteRow >= 0)
        return prefix + "the elimination went beyond the double range in row " +
               std::to_string(summary.firstNonFiniteRow + 1) + " of the reduced matrix";
    return prefix + "the back substitution went beyond the double range; " + SmallestPivot(summary);
}

std::string DiscrepancyRangeWarning(double sum, float discrepancy)
{
    const std::string shown = FormatNumber(static_cast<double>(discrepancy), 6);
    if (std::isfinite(sum))
        return "the discrepancy, " + FormatNumber(sum, 6) + ", is beyond the range of the float it is given in: it shows as " +
               shown;
    return "the discrepancy, the sum of squares of A x - b, is beyond the double range: it shows as " + shown;
}

std::string InaccurateWarning(const EliminationSummary& summary, double backwardError)
{
    return "the solution is inaccurate: its backward error eta is " + Figure(backwardError) + ", above " +
           Figure(kInaccurateBackwardError) + "; " + SmallestPivot(summary) +
           ", and since rows are exchanged only where a pivot is exactly zero, a small pivot is kept and magnifies "
           "the rounding errors";
}

std::string UnusedNumbersWarning(const char* role, const char* fileName, std::uint64_t count, int order)
{
    // The name as given ("m.dat"), or the stream it stands for.
    std::string file = DescribeFile(role, fileName);
    if (file.find(" file on standard ") == std::string::npos)
        file = std::string(role) + " file \"" + fileName + "\"";
    return "the " + file + " holds more than the " +
           Count(count, "number", "numbers") + " that order " + std::to_string(order) + " uses; is -n right?";
}

} // namespace tarvex
