#include "run/run_computation.h"

#include "core/elimination.h"
#include "core/norms.h"
#include "core/matrix.h"
#include "core/residual.h"
#include "core/vector.h"
#include "run/matrix_columns.h"
#include "run/run_failures.h"
#include "run/run_reading.h"
#include "run/run_warnings.h"
#include "run/solution_writing.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <stdexcept>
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

void CheckDimension(int dimension, int maxOrder)
{
    if (dimension < 0 || dimension > maxOrder)
        throw std::invalid_argument("The dimension must be from 0 to " + std::to_string(maxOrder) + ".");
}

// The warnings about the matrix file: the same for every right-hand side, so
// found once (a value beyond the double range is looked up in the file again).
std::vector<RunWarning> MatrixFileWarnings(const EliminationSummary& summary, const NumberSource& matrix,
                                           const Matrix& a, bool matrixHoldsMore)
{
    const int order = a.m_rows;
    const std::uint64_t n = static_cast<std::uint64_t>(order);
    std::vector<RunWarning> warnings;
    if (matrixHoldsMore)
        warnings.push_back({RunWarningKind::UnusedNumbers,
                            UnusedNumbersWarning("matrix", matrix.Name(), n * n, order), true});
    if (summary.firstNonFiniteInput >= 0) {
        const std::uint64_t index = static_cast<std::uint64_t>(summary.firstNonFiniteInput);
        RunWarning warning{
            RunWarningKind::NonFiniteInput,
            NonFiniteInputWarning("matrix", MatrixPosition(index, n), NumberText(matrix, index), a.m_data[index]),
            true};
        warning.index = summary.firstNonFiniteInput;
        warning.value = a.m_data[index];
        warnings.push_back(warning);
    }
    return warnings;
}

void AddInputWarnings(RunReport& report, const std::vector<RunWarning>& matrixWarnings, const NumberSource& column,
                      const Vector& b, const Magnitudes& bSize, bool columnHoldsMore)
{
    const int order = b.m_count;
    for (const RunWarning& warning : matrixWarnings)
        if (warning.kind == RunWarningKind::UnusedNumbers)
            report.warnings.push_back(warning);
    if (columnHoldsMore)
        report.warnings.push_back({RunWarningKind::UnusedNumbers,
                                   UnusedNumbersWarning("column", column.Name(), static_cast<std::uint64_t>(order),
                                                        order)});
    for (const RunWarning& warning : matrixWarnings)
        if (warning.kind == RunWarningKind::NonFiniteInput)
            report.warnings.push_back(warning);
    if (bSize.firstNonFinite >= 0) {
        const std::uint64_t index = static_cast<std::uint64_t>(bSize.firstNonFinite);
        RunWarning warning{RunWarningKind::NonFiniteInput,
                           NonFiniteInputWarning("column", "element " + std::to_string(index + 1),
                                                 NumberText(column, index), b.m_data[index])};
        warning.index = bSize.firstNonFinite;
        warning.value = b.m_data[index];
        report.warnings.push_back(warning);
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

// What a solution x of a x = b is worth: fills in the discrepancy, the
// backward error, whether x is finite and, where one is due, the warning
// about the result. report.elimination must hold the summary of the
// elimination that gave x.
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

// The elimination's trace, telling observer how much of its work is done
// after each panel.
EliminationTrace TraceFor(RunObserver* observer)
{
    ReportProgress(observer, RunStage::Elimination, 0.0);
    EliminationTrace trace;
    if (observer)
        trace.progress = [observer](double done) { observer->OnProgress(RunStage::Elimination, done); };
    return trace;
}

// x of each column of the block b of right-hand sides: carried through one
// elimination, each column bit for bit as alone.
std::vector<Vector> SolveBlock(const Matrix& a, const Matrix& b, RunObserver* observer, EliminationSummary* summary)
{
    EliminationTrace trace = TraceFor(observer);
    const Matrix x = ComputeSolution(a, b, &trace, summary);
    std::vector<Vector> solutions;
    for (int j = 0; j < x.m_columns; ++j)
        solutions.push_back(ColumnOf(x, j));
    return solutions;
}

// x of one right-hand side, by the vector routine.
std::vector<Vector> SolveOne(const Matrix& a, const Vector& b, RunObserver* observer, EliminationSummary* summary)
{
    EliminationTrace trace = TraceFor(observer);
    std::vector<Vector> solutions;
    solutions.push_back(ComputeSolution(a, b, &trace, summary));
    return solutions;
}

// x of each right-hand side. One takes the vector routine; several go
// through one elimination.
std::vector<Vector> Solve(const Matrix& a, const std::vector<Vector>& columns, RunObserver* observer,
                          EliminationSummary* summary)
{
    if (columns.size() == 1)
        return SolveOne(a, columns.front(), observer, summary);
    return SolveBlock(a, BlockOf(columns), observer, summary);
}

// An input number of an array that is not finite, as the run words it.
std::string ArrayValueWarning(const char* what, const std::string& position, double value)
{
    const char* reads = std::isnan(value) ? "a NaN" : value < 0 ? "-infinity" : "infinity";
    return std::string("the ") + what + " holds " + reads + " at " + position;
}

// The run over arrays: solve and, asked for, judge; nothing read or written.
RunFailure RunArrays_(const RunArrays& arrays, const RunOptions& options, RunResult& result)
{
    if (arrays.a == nullptr || arrays.b == nullptr)
        throw std::invalid_argument("A run over arrays needs the matrix and the right-hand sides.");
    const Matrix& a = *arrays.a;
    const int n = a.m_rows;
    const int k = arrays.b->m_columns;
    if (a.m_columns != n || arrays.b->m_rows != n)
        throw std::invalid_argument("A run over arrays needs a square matrix and right-hand sides of its order.");
    result.order = n;
    Clock::time_point stageStart = Clock::now();
    EliminationSummary summary;
    EliminationSummary* const wanted = options.report ? &summary : nullptr;
    result.x = k == 1 ? SolveOne(a, ColumnOf(*arrays.b, 0), options.observer, wanted)
                      : SolveBlock(a, *arrays.b, options.observer, wanted);
    if (!options.report)
        return std::nullopt;
    const double eliminationSeconds = SecondsSince(stageStart);
    const std::uint64_t columns = static_cast<std::uint64_t>(n);
    RunWarning matrixWarning{RunWarningKind::NonFiniteInput, std::string(), true};
    if (summary.firstNonFiniteInput >= 0) {
        const std::uint64_t index = static_cast<std::uint64_t>(summary.firstNonFiniteInput);
        matrixWarning.index = summary.firstNonFiniteInput;
        matrixWarning.value = a.m_data[index];
        matrixWarning.text = ArrayValueWarning("matrix", MatrixPosition(index, columns), matrixWarning.value);
    }
    result.reports.assign(static_cast<std::size_t>(k), RunReport());
    for (int j = 0; j < k; ++j) {
        RunReport& report = result.reports[static_cast<std::size_t>(j)];
        const Vector b = ColumnOf(*arrays.b, j);
        report.order = n;
        report.elimination = summary;
        report.seconds.elimination = eliminationSeconds;
        if (summary.firstNonFiniteInput >= 0)
            report.warnings.push_back(matrixWarning);
        const long bad = MeasureVector(b).firstNonFinite;
        if (bad >= 0) {
            RunWarning warning{RunWarningKind::NonFiniteInput,
                               ArrayValueWarning("column", "element " + std::to_string(bad + 1), b.m_data[bad])};
            warning.index = bad;
            warning.value = b.m_data[bad];
            report.warnings.push_back(warning);
        }
        JudgeSolution(a, b, result.x[static_cast<std::size_t>(j)], report);
        report.seconds.discrepancy = SecondsSince(stageStart);
    }
    return std::nullopt;
}

// The run over files: read, solve, write, judge.
RunFailure RunFiles_(const RunFiles& files, RunOrder order, const RunOptions& options, RunResult& result)
{
    const NumberSource& matrix = files.matrix;
    const std::vector<RunColumn>& columns = files.columns;
    const std::size_t k = columns.size();
    RunObserver* const observer = options.observer;
    Clock::time_point stageStart = Clock::now();
    if (order.IsGiven()) {
        g_dimension = order.Value();
        CheckDimension(order.Value(), options.maxOrder);
    }
    ReportProgress(observer, RunStage::Reading, 0.0);

    std::vector<const NumberSource*> sources;
    for (const RunColumn& column : columns)
        sources.push_back(&column.column);
    RunInputs inputs;
    const RunFailure failure = ReadRunInputs(matrix, sources, order, options, inputs);
    if (!order.IsGiven())
        g_dimension = inputs.order;
    if (failure)
        return failure;
    const Matrix& a = *inputs.a;
    result.order = inputs.order;
    std::vector<RunReport>& reports = result.reports;
    reports.assign(k, RunReport());
    for (RunReport& report : reports) {
        report.order = inputs.order;
        report.orderFromColumnFile = !order.IsGiven();
    }
    std::vector<Magnitudes> bSizes;
    for (const Vector& v : inputs.columns)
        bSizes.push_back(MeasureVector(v));
    const double readingSeconds = SecondsSince(stageStart);

    EliminationSummary summary;
    result.x = Solve(a, inputs.columns, observer, &summary);
    const std::vector<Vector>& solutions = result.x;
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
    for (std::size_t j = 0; j < k; ++j) {
        JudgeSolution(a, inputs.columns[j], solutions[j], reports[j]);
        reports[j].seconds.discrepancy = SecondsSince(stageStart);
    }
    return std::nullopt;
}

} // namespace

RunFailure TryRun(const RunRequest& request, RunResult& result)
{
    result.order = 0;
    result.x.clear();
    result.reports.clear();
    if (const RunFiles* files = std::get_if<RunFiles>(&request.inputs)) {
        if (files->columns.empty())
            throw std::invalid_argument("A run needs at least one column file and its solution file.");
        return RunFiles_(*files, request.order, request.options, result);
    }
    return RunArrays_(std::get<RunArrays>(request.inputs), request.options, result);
}

RunResult Run(const RunRequest& request)
{
    RunResult result;
    if (RunFailure failure = TryRun(request, result))
        throw DataFileError(*failure);
    return result;
}

float RunComputation(const char* matrixFile, const char* columnFile, const char* solutionFile, int dimension)
{
    return RunComputation(matrixFile, columnFile, solutionFile, dimension, nullptr);
}

float RunComputation(const char* matrixFile, const char* columnFile, const char* solutionFile, int dimension,
                     RunObserver* observer)
{
    RunRequest request = RunRequest::OfFiles(matrixFile, columnFile, solutionFile, dimension);
    request.options.observer = observer;
    return Run(request).Discrepancy();
}

Matrix ReadMatrixFile(const char* matrixFile, int dimension)
{
    CheckDimension(dimension, kMaxDimension);
    g_dimension = dimension;
    return ReadMatrix(NumberSource(matrixFile), dimension);
}

Vector ReadColumnFile(const char* columnFile, int dimension)
{
    CheckDimension(dimension, kMaxDimension);
    g_dimension = dimension;
    return ReadColumn(NumberSource(columnFile), dimension);
}

void WriteSolutionFile(const char* solutionFile, const Vector& x)
{
    g_dimension = x.m_count;
    WriteSolution(SolutionSink(solutionFile), x, nullptr, 0, 1);
}

} // namespace tarvex
