#include "run/run_computation.h"
#include "run/run_over_sources.h"

#include "core/elimination.h"
#include "core/norms.h"
#include "core/matrix.h"
#include "core/residual.h"
#include "core/vector.h"
#include "run/run_failures.h"
#include "run/run_reading.h"
#include "run/run_warnings.h"
#include "run/solution_writing.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvex {

int g_dimension = 0;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point& start)
{
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - start).count();
    start = now;
    return seconds;
}

void CheckDimension(int dimension)
{
    if (dimension < 0 || dimension > kMaxDimension)
        throw std::invalid_argument("The dimension must be from 0 to " + std::to_string(kMaxDimension) + ".");
}

// The warnings about the input: numbers beyond what the order uses, and
// beyond the double range (their text read again from the source).
// The warnings about the matrix file: the same for every right-hand side, so
// found once (a value beyond the double range is looked up in the file again).
std::vector<RunWarning> MatrixFileWarnings(const EliminationSummary& summary, const NumberSource& matrix,
                                           const Matrix& a, bool matrixHoldsMore)
{
    const std::uint64_t n = static_cast<std::uint64_t>(g_dimension);
    std::vector<RunWarning> warnings;
    if (matrixHoldsMore)
        warnings.push_back({RunWarningKind::UnusedNumbers,
                            UnusedNumbersWarning("matrix", matrix.Name(), n * n, g_dimension), true});
    if (summary.firstNonFiniteInput >= 0) {
        const std::uint64_t index = static_cast<std::uint64_t>(summary.firstNonFiniteInput);
        warnings.push_back(
            {RunWarningKind::NonFiniteInput,
             NonFiniteInputWarning("matrix", MatrixPosition(index, n), NumberText(matrix, index), a.m_data[index]),
             true});
    }
    return warnings;
}

void AddInputWarnings(RunReport& report, const std::vector<RunWarning>& matrixWarnings, const NumberSource& column,
                      const Vector& b, const Magnitudes& bSize, bool columnHoldsMore)
{
    const std::uint64_t n = static_cast<std::uint64_t>(g_dimension);
    for (const RunWarning& warning : matrixWarnings)
        if (warning.kind == RunWarningKind::UnusedNumbers)
            report.warnings.push_back(warning);
    if (columnHoldsMore)
        report.warnings.push_back({RunWarningKind::UnusedNumbers,
                                   UnusedNumbersWarning("column", column.Name(), n, g_dimension)});
    for (const RunWarning& warning : matrixWarnings)
        if (warning.kind == RunWarningKind::NonFiniteInput)
            report.warnings.push_back(warning);
    if (bSize.firstNonFinite >= 0) {
        const std::uint64_t index = static_cast<std::uint64_t>(bSize.firstNonFinite);
        report.warnings.push_back({RunWarningKind::NonFiniteInput,
                                   NonFiniteInputWarning("column", "element " + std::to_string(index + 1),
                                                         NumberText(column, index), b.m_data[index])});
    }
}

// Why the answer cannot be used, if it cannot, the cause first: an input
// beyond the double range explains whatever follows from it, and a zero
// pivot the infinities it brings. sum is the discrepancy as a double.
void AddResultWarning(RunReport& report, double sum)
{
    const EliminationSummary& summary = report.elimination;
    if (report.Has(RunWarningKind::NonFiniteInput))
        return;
    if (summary.firstZeroPivot >= 0)
        report.warnings.push_back({RunWarningKind::Singular, SingularWarning(summary)});
    else if (!report.solutionFinite || summary.firstNonFiniteRow >= 0)
        report.warnings.push_back({RunWarningKind::Overflow, OverflowWarning(summary, report.solutionFinite)});
    else if (!std::isfinite(report.discrepancy))
        report.warnings.push_back({RunWarningKind::DiscrepancyRange, DiscrepancyRangeWarning(sum, report.discrepancy)});
    else if (report.backwardError > kInaccurateBackwardError)
        report.warnings.push_back({RunWarningKind::Inaccurate, InaccurateWarning(summary, report.backwardError)});
}

// x of each right-hand side. One takes the vector routine; several are
// carried through one elimination, each column bit for bit as alone. The
// elimination tells how much of its work is done after each panel.
std::vector<Vector> Solve(const Matrix& a, const std::vector<Vector>& columns, RunObserver* observer,
                          EliminationSummary& summary)
{
    ReportProgress(observer, RunStage::Elimination, 0.0);
    EliminationTrace trace;
    if (observer)
        trace.progress = [observer](double done) { observer->OnProgress(RunStage::Elimination, done); };
    const std::size_t k = columns.size();
    std::vector<Vector> solutions;
    if (k == 1) {
        solutions.push_back(ComputeSolution(a, columns.front(), &trace, &summary));
        return solutions;
    }
    Matrix rhs(g_dimension, static_cast<int>(k));
    for (std::size_t j = 0; j < k; ++j)
        for (int r = 0; r < g_dimension; ++r)
            rhs.SetAt(r, static_cast<int>(j), columns[j].GetAt(r));
    const Matrix x = ComputeSolution(a, rhs, &trace, &summary);
    for (std::size_t j = 0; j < k; ++j) {
        solutions.emplace_back(g_dimension);
        for (int r = 0; r < g_dimension; ++r)
            solutions.back().SetAt(r, x.GetAt(r, static_cast<int>(j)));
    }
    return solutions;
}

} // namespace

float RunComputation(const char* matrixFile, const char* columnFile, const char* solutionFile, int dimension)
{
    return RunComputation(matrixFile, columnFile, solutionFile, dimension, nullptr);
}

float RunComputation(const char* matrixFile, const char* columnFile, const char* solutionFile, int dimension,
                     RunObserver* observer)
{
    RunOptions options;
    options.observer = observer;
    RunReport report;
    return RunComputation(matrixFile, columnFile, solutionFile, dimension, options, report);
}

float RunComputation(const char* matrixFile, const char* columnFile, const char* solutionFile, int dimension,
                     const RunOptions& options, RunReport& report)
{
    std::vector<RunReport> reports;
    const std::vector<float> discrepancies =
        RunComputation(matrixFile, {RunFiles{columnFile, solutionFile}}, dimension, options, reports);
    report = std::move(reports.front());
    return discrepancies.front();
}

std::vector<float> RunComputation(const char* matrixFile, const std::vector<RunFiles>& files, int dimension,
                                  const RunOptions& options, std::vector<RunReport>& reports)
{
    std::vector<RunColumn> columns;
    for (const RunFiles& pair : files)
        columns.push_back({NumberSource(pair.columnFile), SolutionSink(pair.solutionFile)});
    return RunComputation(NumberSource(matrixFile), columns, dimension, options, reports);
}

std::vector<float> RunComputation(const NumberSource& matrix, const std::vector<RunColumn>& columns, int dimension,
                                  const RunOptions& options, std::vector<RunReport>& reports)
{
    std::vector<float> discrepancies;
    if (RunFailure failure = TryRunComputation(matrix, columns, dimension, options, reports, discrepancies))
        throw DataFileError(*failure);
    return discrepancies;
}

RunFailure TryRunComputation(const NumberSource& matrix, const std::vector<RunColumn>& columns, int dimension,
                             const RunOptions& options, std::vector<RunReport>& reports,
                             std::vector<float>& discrepancies)
{
    if (columns.empty())
        throw std::invalid_argument("A run needs at least one column file and its solution file.");
    const std::size_t k = columns.size();
    RunObserver* const observer = options.observer;
    reports.assign(k, RunReport());
    for (RunReport& report : reports)
        report.orderFromColumnFile = options.orderFromColumnFile;
    Clock::time_point stageStart = Clock::now();
    g_dimension = dimension;
    if (!options.orderFromColumnFile)
        CheckDimension(dimension);
    ReportProgress(observer, RunStage::Reading, 0.0);

    std::vector<const NumberSource*> sources;
    for (const RunColumn& column : columns)
        sources.push_back(&column.column);
    RunInputs inputs;
    if (RunFailure failure = ReadRunInputs(matrix, sources, options, inputs))
        return failure;
    const Matrix& a = *inputs.a;
    for (RunReport& report : reports)
        report.order = g_dimension;
    std::vector<Magnitudes> bSizes;
    for (const Vector& v : inputs.columns)
        bSizes.push_back(MeasureVector(v));
    const double readingSeconds = SecondsSince(stageStart);

    EliminationSummary summary;
    const std::vector<Vector> solutions = Solve(a, inputs.columns, observer, summary);
    const double eliminationSeconds = SecondsSince(stageStart);
    for (RunReport& report : reports) {
        report.elimination = summary;
        report.seconds.reading = readingSeconds;
        report.seconds.elimination = eliminationSeconds;
    }

    // Read again now, before a solution may replace an input file of the
    // same name. Each report gets what concerns the matrix file, as a run of
    // its own would.
    const std::vector<RunWarning> matrixWarnings = MatrixFileWarnings(summary, matrix, a, inputs.matrixHoldsMore);
    for (std::size_t j = 0; j < k; ++j)
        AddInputWarnings(reports[j], matrixWarnings, columns[j].column, inputs.columns[j], bSizes[j],
                         inputs.columnHoldsMore[j]);

    // Only now, with every input read and closed, are the solutions written,
    // in order; each replaces its previous file once complete.
    ReportProgress(observer, RunStage::Writing, 0.0);
    for (std::size_t j = 0; j < k; ++j) {
        WriteSolution(columns[j].solution, solutions[j], observer, j, k);
        reports[j].seconds.writing = SecondsSince(stageStart);
    }

    ReportProgress(observer, RunStage::Discrepancy, -1.0);
    discrepancies.clear();
    for (std::size_t j = 0; j < k; ++j) {
        JudgeSolution(a, inputs.columns[j], solutions[j], reports[j]);
        discrepancies.push_back(reports[j].discrepancy);
        reports[j].seconds.discrepancy = SecondsSince(stageStart);
    }
    return std::nullopt;
}

void JudgeSolution(const Matrix& a, const Vector& b, const Vector& x, RunReport& report)
{
    const Vector residual = Subtract(Multiply(a, x), b);
    const double sum = SumOfSquares(residual);
    report.discrepancy = static_cast<float>(sum);

    // The normwise backward error, from the same residual.
    const Magnitudes xSize = MeasureVector(x);
    const double residualNorm = MeasureVector(residual).norm;
    report.solutionFinite = xSize.firstNonFinite < 0;
    report.backwardError =
        residualNorm == 0.0 ? 0.0
                            : residualNorm / (report.elimination.inputNorm * xSize.norm + MeasureVector(b).norm);
    AddResultWarning(report, sum);
}

Matrix ReadMatrixFile(const char* matrixFile, int dimension)
{
    CheckDimension(dimension);
    g_dimension = dimension;
    return ReadMatrix(NumberSource(matrixFile));
}

Vector ReadColumnFile(const char* columnFile, int dimension)
{
    CheckDimension(dimension);
    g_dimension = dimension;
    return ReadColumn(NumberSource(columnFile));
}

void WriteSolutionFile(const char* solutionFile, const Vector& x)
{
    g_dimension = x.m_count;
    WriteSolution(SolutionSink(solutionFile), x, nullptr, 0, 1);
}

} // namespace tarvex
