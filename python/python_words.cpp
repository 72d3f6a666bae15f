#include "python/python_words.h"

#include <cmath>
#include <string>

namespace tarvex::python {

namespace {

std::string ValueText(double v) { return std::isnan(v) ? "nan" : v < 0 ? "-inf" : "inf"; }

} // namespace

std::optional<Pivoting> PivotingOf(const std::string& name)
{
    if (name == "method")
        return Pivoting::kMethod;
    if (name == "partial")
        return Pivoting::kPartial;
    return std::nullopt;
}

std::string PivotingError(const std::string& name)
{
    return "pivoting must be \"method\" or \"partial\", not \"" + name + "\"";
}

std::string PythonFailureText(const DataFileFailure& failure) { return failure.Text("with n=None"); }

// The remedy the run names in tarvex-solve's words, in the module's.
void InRemedyWords(RunWarning& warning)
{
    const std::string option = "--pivoting partial (with --refine)";
    const std::size_t at = warning.text.find(option);
    if (at != std::string::npos)
        warning.text.replace(at, option.size(), "pivoting=\"partial\" (with refine=True)");
    const std::string refine = "--refine solves it";
    const std::size_t refineAt = warning.text.find(refine);
    if (refineAt != std::string::npos)
        warning.text.replace(refineAt, refine.size(), "refine=True solves it");
}

void InFileRunWords(std::vector<RunReport>& reports)
{
    for (RunReport& report : reports)
        for (RunWarning& warning : report.warnings) {
            if (warning.kind == RunWarningKind::UnusedNumbers)
                warning.text += "; is n right?";
            InRemedyWords(warning);
        }
}

void InSolveWords(std::vector<RunReport>& reports, int n, bool columns)
{
    for (std::size_t j = 0; j < reports.size(); ++j)
        for (RunWarning& warning : reports[j].warnings) {
            InRemedyWords(warning);
            if (warning.kind != RunWarningKind::NonFiniteInput)
                continue;
            const long i = warning.index;
            if (warning.ofMatrixFile)
                warning.text =
                    "a[" + std::to_string(i / n) + ", " + std::to_string(i % n) + "] is " + ValueText(warning.value);
            else
                warning.text = "b[" + std::to_string(i) + (columns ? ", " + std::to_string(j) : "") + "] is " +
                               ValueText(warning.value);
        }
}

} // namespace tarvex::python
