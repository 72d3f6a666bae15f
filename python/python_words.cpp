#include "python/python_words.h"

#include <cmath>

namespace tarvex::python {

namespace {

std::string ValueText(double v) { return std::isnan(v) ? "nan" : v < 0 ? "-inf" : "inf"; }

} // namespace

std::string PythonFailureText(const DataFileFailure& failure) { return failure.Text("with n=None"); }

void InFileRunWords(std::vector<RunReport>& reports)
{
    for (RunReport& report : reports)
        for (RunWarning& warning : report.warnings)
            if (warning.kind == RunWarningKind::UnusedNumbers)
                warning.text += "; is n right?";
}

void InSolveWords(std::vector<RunReport>& reports, int n, bool columns)
{
    for (std::size_t j = 0; j < reports.size(); ++j)
        for (RunWarning& warning : reports[j].warnings) {
            if (warning.kind != RunWarningKind::NonFiniteInput)
                continue;
            const long i = warning.index;
            if (warning.ofMatrixFile)
                warning.text = "a[" + std::to_string(i / n) + ", " + std::to_string(i % n) + "] is " +
                               ValueText(warning.value);
            else
                warning.text = "b[" + std::to_string(i) + (columns ? ", " + std::to_string(j) : "") + "] is " +
                               ValueText(warning.value);
        }
}

} // namespace tarvex::python
