#include "run/run_computation.h"

#include "core/condition_estimate.h"
#include "core/elimination.h"
#include "core/extended_residual.h"
#include "core/factorisation.h"
#include "core/kernel_selection.h"
#include "core/norms.h"
#include "core/matrix.h"
#include "core/refinement.h"
#include "core/residual.h"
#include "core/vector.h"
#include "run/matrix_columns.h"
#include "run/matrix_passes.h"
#include "run/run_judgement.h"
#include "run/run_memory.h"
#include "run/run_failures.h"
#include "run/run_reading.h"
#include "run/run_warnings.h"
#include "run/solution_writing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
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

// The report's discrepancy and backward error from A x (product).
WarningFacts JudgeSolution(const Vector& product, const Vector& b, const Vector& x, RunReport& report)
{
    return JudgeResidual(Subtract(product, b), b, x, x.m_count, report);
}

// The elimination of a run where more than x is asked of it: its factors,
// kept for the estimate and the refinement (then let go), the largest element of each
// row of A, and the condition estimated from them (once for every
// right-hand side).
struct KeptElimination {
    std::unique_ptr<Factorisation> factors;
    std::vector<double> rowLargest;
    double scaledNorm = 0.0; // ||D A||_1 (core/condition_estimate.h)
    ConditionEstimate estimate;
    bool estimated = false;
    double matrixNorm = 0.0;          // ||A||_F
    double firstNonFiniteValue = 0.0; // A's first element that is not finite, 0 for none
    // Whether a matrix the method failed on (or whose factors broke down) is
    // singular, found once (FindSolvability).
    bool solvabilityChecked = false;
    Solvability solvability;
    std::vector<Refinement> refinements;          // one per right-hand side, when refined
    const std::vector<Vector>* columns = nullptr; // the right-hand sides solved
};

// The matrix's Solvability, found once, A had again from passes for each
// elimination it takes: each works in the A it gets, the one n x n array
// held then (the factors that gave x are gone), so that a run over a
// regular matrix file stays within its 8 n^2 bytes, the file read again for
// each. A zero pivot that pivot rows chosen by size leave (byRowsZeroPivot
// for a run that used them) is a column with no non-zero element left:
// singular, with no need of a second elimination.
const Solvability& FindSolvability(const MatrixPasses& passes, Pivoting pivoting, bool byRowsZeroPivot,
                                   KeptElimination& kept)
{
    if (!kept.solvabilityChecked && !byRowsZeroPivot)
        kept.solvability = CheckSolvability([&passes] { return passes.Whole(); }, pivoting, kept.scaledNorm,
                                            kept.rowLargest, *kept.columns,
                                            [&passes](const Vector& y, const Vector* tail, const Vector& c) {
                                                return passes.ExtendedResidual(y, tail, c);
                                            },
                                            kept.matrixNorm);
    kept.solvabilityChecked = true;
    return kept.solvability;
}

// Fills in the estimate's and the refinement's part of the report of right-
// hand side j and its facts, from x's double-double residual b - A x
// (extended); where the method failed, whether the matrix is solvable all
// the same, by a second elimination of A (had from passes); where the
// factors that gave x broke down, the condition from that one.
void AddTrust(const MatrixPasses& passes, const Vector& extended, const Vector& x, std::size_t j, KeptElimination& kept,
              RunReport& report, WarningFacts& facts)
{
    const Refinement* refinement = nullptr;
    if (!kept.refinements.empty()) {
        refinement = &kept.refinements[j];
        AddRefinement(*refinement, report, facts);
    }
    if (!kept.estimated)
        return;
    const Solvability* solvability = nullptr;
    if (NeedsSolvability(report, kept.estimate, kept.rowLargest, extended, x))
        solvability =
            &FindSolvability(passes, report.pivoting,
                             report.pivoting == Pivoting::kPartial && report.elimination.firstZeroPivot >= 0, kept);
    AddEstimate(kept.estimate, kept.rowLargest, extended, x, refinement, solvability, j, report, facts);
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
std::vector<Vector> SolveBlock(const Matrix& a, const Matrix& b, EliminationTrace& trace, EliminationSummary* summary)
{
    const Matrix x = ComputeSolution(a, b, &trace, summary);
    std::vector<Vector> solutions;
    for (int j = 0; j < x.m_columns; ++j)
        solutions.push_back(ColumnOf(x, j));
    return solutions;
}

// x of one right-hand side, by the vector routine.
std::vector<Vector> SolveOne(const Matrix& a, const Vector& b, EliminationTrace& trace, EliminationSummary* summary)
{
    std::vector<Vector> solutions;
    solutions.push_back(ComputeSolution(a, b, &trace, summary));
    return solutions;
}

// x of each right-hand side, by the options' elimination, and, with a
// summary asked for or refinement, the factors kept and the condition
// estimated. One right-hand side is eliminated along with the matrix;
// several are carried through its steps afterwards, each bit for bit as
// alone. Then each x is refined, asked for, with its residuals from passes.
// Where working is not null it is a itself, handed over for the
// elimination to work in: what is measured of A is measured first, and a
// is empty afterwards.
std::vector<Vector> Solve(const Matrix& a, Matrix* working, const MatrixPasses& passes,
                          const std::vector<Vector>& columns, const RunOptions& options, EliminationTrace& trace,
                          EliminationSummary* summary, KeptElimination& kept)
{
    if (columns.empty())
        return {};
    kept.columns = &columns;
    if (options.pivoting == Pivoting::kMethod && !options.refine && summary == nullptr && working == nullptr) {
        if (columns.size() == 1)
            return SolveOne(a, columns.front(), trace, summary);
        return SolveBlock(a, BlockOf(columns), trace, summary);
    }
    // With a summary, what the estimate needs of A comes in the same pass.
    Magnitudes size;
    if (summary != nullptr) {
        MatrixMeasures measures = MeasureForEstimate(a);
        size = measures.size;
        kept.rowLargest = std::move(measures.rowLargest);
        kept.scaledNorm = measures.scaledNorm;
    } else {
        size = MeasureMatrix(a);
    }
    kept.matrixNorm = size.norm;
    kept.firstNonFiniteValue = size.firstNonFinite >= 0 ? a.m_data[size.firstNonFinite] : 0.0;
    std::vector<Vector> x;
    if (columns.size() == 1) {
        Vector reduced(columns.front());
        kept.factors = working != nullptr
                           ? std::make_unique<Factorisation>(std::move(*working), reduced, options.pivoting, &trace)
                           : std::make_unique<Factorisation>(a, reduced, options.pivoting, &trace);
        x.push_back(kept.factors->Solution(reduced));
    } else {
        kept.factors = working != nullptr
                           ? std::make_unique<Factorisation>(std::move(*working), options.pivoting, &trace)
                           : std::make_unique<Factorisation>(a, options.pivoting, &trace);
        const Matrix solutions = kept.factors->Solve(BlockOf(columns));
        for (int j = 0; j < solutions.m_columns; ++j)
            x.push_back(ColumnOf(solutions, j));
    }
    if (summary != nullptr) {
        *summary = SummarizeElimination(kept.factors->Reduced(), trace, size, kept.rowLargest);
        kept.estimate = EstimateCondition(kept.scaledNorm, kept.rowLargest, *kept.factors);
        kept.estimated = true;
    }
    if (options.refine)
        for (std::size_t j = 0; j < columns.size(); ++j) {
            const Vector& b = columns[j];
            kept.refinements.push_back(Refine([&](const Vector& y, const Vector* tail,
                                                  const Vector& c) { return passes.ExtendedResidual(y, tail, c); },
                                              b, *kept.factors, kept.matrixNorm, x[j]));
        }
    // Nothing reads the factors any more: their n^2 doubles go before the
    // residuals (and, where the method failed, a second elimination) need
    // memory of their own.
    kept.factors.reset();
    return x;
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
    EliminationTrace trace = TraceFor(options.observer);
    std::vector<Vector> columns;
    for (int j = 0; j < k; ++j)
        columns.push_back(ColumnOf(*arrays.b, j));
    KeptElimination kept;
    // The caller's array serves every residual: the run copies it only for
    // the elimination to work in, or works in the copy the caller gave.
    const bool handedOver = arrays.workIn == &a && arrays.elements != nullptr;
    const MatrixPasses passes = handedOver ? MatrixPasses(arrays.elements, n) : MatrixPasses(a);
    result.x = Solve(a, handedOver ? arrays.workIn : nullptr, passes, columns, options, trace, wanted, kept);
    if (!options.report)
        return std::nullopt;
    const double eliminationSeconds = SecondsSince(stageStart);
    const InputFacts matrixFacts = MatrixFacts(n, summary, kept.firstNonFiniteValue, nullptr, false);
    std::vector<Vector> products;
    std::vector<Vector> extended;
    passes.Pass(result.x, columns, &products, kept.estimated ? &extended : nullptr);
    result.reports.assign(static_cast<std::size_t>(k), RunReport());
    for (int j = 0; j < k; ++j) {
        RunReport& report = result.reports[static_cast<std::size_t>(j)];
        const Vector& b = columns[static_cast<std::size_t>(j)];
        report.order = n;
        report.elimination = summary;
        report.kernels = trace.kernels;
        report.seconds.elimination = eliminationSeconds;
        report.pivoting = options.pivoting;
        const std::size_t i = static_cast<std::size_t>(j);
        WarningFacts facts = JudgeSolution(products[i], b, result.x[i], report);
        AddTrust(passes, kept.estimated ? extended[i] : Vector(0), result.x[i], i, kept, report, facts);
        facts.matrix = matrixFacts;
        facts.column = ColumnFacts(b, nullptr, false);
        report.warnings = DecideWarnings(facts);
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
        if (options.checkMemory)
            if (RunFailure failure =
                    CheckRunMemory(order.Value(), k, !ReadsMatrixAgain(matrix, order.Value()), options.availableMemory))
                return failure;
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
    Matrix& a = *inputs.a;
    result.order = inputs.order;
    std::vector<RunReport>& reports = result.reports;
    reports.assign(k, RunReport());
    for (RunReport& report : reports) {
        report.order = inputs.order;
        report.orderFromColumnFile = !order.IsGiven();
    }
    const double readingSeconds = SecondsSince(stageStart);

    // A matrix file that can be read again is: its elimination works in A
    // as read, and every residual reads the file again. Otherwise A is kept
    // and the elimination works in a copy.
    const bool readAgain = inputs.matrixStamp.has_value();
    const MatrixPasses passes = readAgain ? MatrixPasses(matrix, inputs.order, *inputs.matrixStamp) : MatrixPasses(a);
    EliminationSummary summary;
    EliminationTrace trace = TraceFor(observer);
    KeptElimination kept;
    std::vector<Vector> products;
    std::vector<Vector> extended;
    std::vector<WarningFacts> facts(k);
    try {
        result.x = Solve(a, readAgain ? &a : nullptr, passes, inputs.columns, options, trace, &summary, kept);
        if (readAgain)
            inputs.a.reset();
        const double eliminationSeconds = SecondsSince(stageStart);
        for (RunReport& report : reports) {
            report.elimination = summary;
            report.pivoting = options.pivoting;
            report.kernels = trace.kernels;
            report.seconds.reading = readingSeconds;
            report.seconds.elimination = eliminationSeconds;
        }
        // Every x judged now, before a solution is written: a solution file
        // may replace the matrix file that the residuals read again.
        passes.Pass(result.x, inputs.columns, &products, kept.estimated ? &extended : nullptr);
        const Vector none(0);
        for (std::size_t j = 0; j < k; ++j) {
            facts[j] = JudgeSolution(products[j], inputs.columns[j], result.x[j], reports[j]);
            AddTrust(passes, kept.estimated ? extended[j] : none, result.x[j], j, kept, reports[j], facts[j]);
        }
    } catch (const DataFileError& error) {
        result.x.clear();
        reports.clear();
        return error.Failure();
    }
    const std::vector<Vector>& solutions = result.x;
    const double discrepancySeconds = SecondsSince(stageStart);

    // The inputs' facts, the text of a number beyond the double range read
    // again now, before a solution may replace an input file of the same
    // name. The matrix's are the same for every right-hand side: found once.
    InputFacts matrixFacts =
        MatrixFacts(inputs.order, summary, kept.firstNonFiniteValue, &matrix, inputs.matrixHoldsMore);
    matrixFacts.leftover = inputs.matrixLeftover;
    for (std::size_t j = 0; j < k; ++j) {
        facts[j].matrix = matrixFacts;
        facts[j].column = ColumnFacts(inputs.columns[j], &columns[j].column, inputs.columnHoldsMore[j]);
        facts[j].column.leftover = inputs.columnLeftovers[j];
        reports[j].warnings = DecideWarnings(facts[j]);
        reports[j].seconds.discrepancy = discrepancySeconds;
    }

    // Only now, with every input read and closed, are the solutions written,
    // in order; each replaces its previous file once complete. When one
    // cannot be written, those written before it stay, and the result keeps
    // their reports, with their discrepancies.
    ReportProgress(observer, RunStage::Writing, 0.0);
    for (std::size_t j = 0; j < k; ++j) {
        try {
            WriteSolution(columns[j].solution, solutions[j], observer, j, k, options.infNan);
        } catch (const DataFileError& error) {
            reports.resize(j);
            return error.Failure();
        }
        reports[j].seconds.writing = SecondsSince(stageStart);
    }
    ReportProgress(observer, RunStage::Discrepancy, -1.0);
    return std::nullopt;
}

} // namespace

RunFailure TryRun(const RunRequest& request, RunResult& result)
{
    // A TARVEX_KERNELS that names no kernel set is refused before anything
    // is read.
    KernelChoice::ForProcess();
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
    CheckDimension(dimension, kMaxOrder);
    g_dimension = dimension;
    return ReadMatrix(NumberSource(matrixFile), dimension);
}

Vector ReadColumnFile(const char* columnFile, int dimension)
{
    CheckDimension(dimension, kMaxOrder);
    g_dimension = dimension;
    return ReadColumn(NumberSource(columnFile), dimension);
}

void WriteSolutionFile(const char* solutionFile, const Vector& x, InfNanForm infNan)
{
    g_dimension = x.m_count;
    WriteSolution(SolutionSink(solutionFile), x, nullptr, 0, 1, infNan);
}

} // namespace tarvex
