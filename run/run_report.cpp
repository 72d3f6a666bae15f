#include "run/run_report.h"

#include "run/number_format.h"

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
    text += "kernel set: " + report.kernels + "\n";
    const RunStageSeconds& s = report.seconds;
    text += "seconds: reading " + Seconds(s.reading) + ", elimination " + Seconds(s.elimination) + ", writing " +
            Seconds(s.writing) + ", discrepancy " + Seconds(s.discrepancy) + "\n";
    return text;
}

} // namespace tarvex
