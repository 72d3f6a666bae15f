#include "run/run_report.h"

#include "run/number_format.h"

#include <string>

#include <charconv>
#include <cmath>

namespace tarvex {

namespace {

// Seconds with three decimals, whatever the locale.
std::string Seconds(double seconds)
{
    char buffer[32];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 3);
    return std::string(buffer, r.ptr);
}

} // namespace

bool RunReport::NotFinite() const { return !solutionFinite || !std::isfinite(discrepancy); }

bool RunReport::Unusable() const
{
    if (!solutionFinite || Has(RunWarningKind::SingularToWorkingPrecision))
        return true;
    if (!std::isfinite(discrepancy))
        return !std::isfinite(sumOfSquares) || !(backwardError <= kInaccurateBackwardError);
    return false;
}

bool RunReport::Has(RunWarningKind kind) const
{
    for (const RunWarning& warning : warnings)
        if (warning.kind == kind)
            return true;
    return false;
}

std::string FormatRunReport(const RunReport& report)
{
    const EliminationSummary& e = report.elimination;
    std::string text;
    text += "order: " + std::to_string(report.order) + (report.orderFromColumnFile ? " (the column file's count)\n" : "\n");
    text += "row exchanges: " + std::to_string(e.exchanges) + "\n";
    text += "zero pivots left: " + std::to_string(e.zeroPivots) + "\n";
    text += "smallest pivot: ";
    text += e.smallestPivotStep < 0 ? std::string("none")
                                    : FormatNumber(e.smallestPivot, 6) + " at step " + std::to_string(e.smallestPivotStep + 1);
    text += "\n";
    text += "growth max|U|/max|A|: " + FormatNumber(e.Growth(), 6) + "\n";
    text += "backward error eta: " + FormatNumber(report.backwardError, 6) + "\n";
    text += std::string("method: ") +
            (report.pivoting == Pivoting::kPartial ? "pivot rows chosen by size (--pivoting partial)"
                                                   : "the method's (an exchange only at a zero pivot)") +
            "\n";
    if (report.estimated) {
        // Where the factors that gave x broke down, the figures come from
        // others: say which, so that they read right beside the warnings.
        const std::string from = report.conditionSource.empty() ? std::string()
                                                                : " (from the factors of " + report.conditionSource +
                                                                      ": those that gave x broke down)";
        text += "condition estimate (rows scaled, 1-norm): " + FormatNumber(report.condition, 6) + from + "\n";
        text += "reciprocal condition: " + FormatNumber(report.rcond, 6) + "\n";
        text += "error bound ||x - x*||/||x||: " + FormatNumber(report.errorBound, 6) + "\n";
    }
    if (report.refined)
        text += "refinement: " + std::to_string(report.refinementSteps) +
                (report.refinementSteps == 1 ? " step" : " steps") + ", backward error " +
                FormatNumber(report.backwardErrorBeforeRefinement, 6) + " -> " + FormatNumber(report.backwardError, 6) +
                (report.refinementDiverged ? " (diverged: the best x kept)" : "") + "\n";
    text += "kernel set: " + report.kernels + "\n";
    const RunStageSeconds& s = report.seconds;
    text += "seconds: reading " + Seconds(s.reading) + ", elimination " + Seconds(s.elimination) + ", writing " +
            Seconds(s.writing) + ", discrepancy " + Seconds(s.discrepancy) + "\n";
    return text;
}

} // namespace tarvex
