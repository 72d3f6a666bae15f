#include "mpi/grid_run.h"

#include "core/pivoting.h"

#include "mpi/distributed_elimination.h"
#include "mpi/distributed_inputs.h"
#include "mpi/distributed_solution.h"
#include "run/file_description.h"
#include "run/matrix_passes.h"
#include "run/run_computation.h"
#include "run/run_judgement.h"
#include "run/run_warnings.h"
#include "run/solution_writing.h"

#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <variant>

namespace tarvex {

namespace {

enum Command : int { kFinish = 0, kRun = 1 };

// The seconds of each stage, one after the other.
class StageClock {
public:
    // The seconds since the last lap (or since the clock was made).
    double Lap()
    {
        const auto now = std::chrono::steady_clock::now();
        const std::chrono::duration<double> lap = now - m_last;
        m_last = now;
        return lap.count();
    }

private:
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
};

struct GridOutcome {
    RunFailure failure;
    GridInputs inputs;
    std::vector<int> exchanges;
    std::vector<Vector> solutions;
    std::vector<ReducedRow> reducedRows;
    GridResidual residual;
    double readingSeconds = 0.0;
    double eliminationSeconds = 0.0;
};

// Everything the processes do together; the rest is rank 0's.
GridOutcome RunTogether(const ProcessGrid& grid, const GridRunRequest& request, RunObserver* observer)
{
    GridOutcome outcome;
    StageClock clock;
    outcome.failure = ReadGridInputs(grid, request, observer, outcome.inputs);
    if (outcome.failure)
        return outcome;
    DistributedSystem& system = *outcome.inputs.system;
    const std::vector<double> rowLargest = RowLargestDistributed(grid, system);
    outcome.readingSeconds = clock.Lap();

    ReportProgress(observer, RunStage::Elimination, 0.0);
    outcome.exchanges = EliminateDistributed(grid, system, request.pivoting, [observer](double done) {
        ReportProgress(observer, RunStage::Elimination, done);
    });
    outcome.solutions = BackSubstituteDistributed(grid, system, outcome.exchanges, rowLargest, &outcome.reducedRows);
    outcome.eliminationSeconds = clock.Lap();
    const MatrixFileBlocks* blocks = outcome.inputs.blocks ? &*outcome.inputs.blocks : nullptr;
    outcome.residual = ResidualDistributed(grid, system, blocks, outcome.inputs.columns, outcome.solutions);
    if (outcome.residual.fileChanged)
        outcome.failure = MatrixChangedSinceRead(blocks->fileName.c_str());
    return outcome;
}

} // namespace

RunFailure GridRun::operator()(const RunRequest& runRequest, RunResult& result) const
{
    result.order = 0;
    result.x.clear();
    result.reports.clear();
    const RunFiles* files = std::get_if<RunFiles>(&runRequest.inputs);
    if (files == nullptr)
        throw std::invalid_argument("tarvex-solve-mpi runs over files only.");
    if (files->columns.empty())
        throw std::invalid_argument("A run needs at least one column file and its solution file.");
    const RunOptions& options = runRequest.options;
    if (options.refine)
        throw std::invalid_argument("tarvex-solve-mpi does not refine x: --refine is not available on a process grid.");
    if (runRequest.order.IsGiven()) {
        g_dimension = runRequest.order.Value();
        if (runRequest.order.Value() < 0 || runRequest.order.Value() > options.maxOrder)
            throw std::invalid_argument("The dimension must be from 0 to " + std::to_string(options.maxOrder) + ".");
    }

    int command = kRun;
    MPI_Bcast(&command, 1, MPI_INT, 0, m_grid.world());
    GridRunRequest request;
    request.matrixFile = files->matrix.Name();
    for (const RunColumn& column : files->columns)
        request.columnFiles.push_back(column.column.Name());
    request.dimension = runRequest.order.Value();
    request.orderFromColumnFile = !runRequest.order.IsGiven();
    request.checkUnusedNumbers = options.warnUnusedNumbers;
    request.maxOrder = options.maxOrder;
    request.checkMemory = options.checkMemory;
    request.availableMemory = options.availableMemory.value_or(0);
    request.blockSize = m_blockSize;
    request.pivoting = options.pivoting;
    request.refine = options.refine;
    request.Broadcast(m_grid.world());

    RunObserver* const observer = options.observer;
    StageClock clock;
    GridOutcome outcome = RunTogether(m_grid, request, observer);
    if (outcome.failure)
        return outcome.failure;
    clock.Lap();

    const std::size_t k = files->columns.size();
    const int n = outcome.inputs.order;
    EliminationTrace trace;
    trace.exchangedWith = outcome.exchanges;
    const Magnitudes input = CombineRows(outcome.residual.rows, n);
    const EliminationSummary summary = SummarizeReducedRows(outcome.reducedRows, trace, input);
    result.order = n;
    result.x = outcome.solutions;
    result.reports.assign(k, RunReport());
    for (RunReport& report : result.reports) {
        report.order = n;
        report.orderFromColumnFile = request.orderFromColumnFile;
        report.elimination = summary;
        report.pivoting = options.pivoting;
        report.kernels = DistributedKernels().name;
        report.seconds.reading = outcome.readingSeconds;
        report.seconds.elimination = outcome.eliminationSeconds;
    }

    // The inputs' facts, a number beyond the double range read again from
    // its file before a solution may replace it; then the solutions, in
    // order; then each one judged.
    const long firstNonFinite = summary.firstNonFiniteInput;
    const InputFacts matrixFacts =
        MatrixFacts(n, summary, firstNonFinite >= 0 ? outcome.residual.firstNonFinite[firstNonFinite / n] : 0.0,
                    &files->matrix, outcome.inputs.matrixHoldsMore);
    std::vector<InputFacts> columnFacts;
    for (std::size_t j = 0; j < k; ++j)
        columnFacts.push_back(ColumnFacts(outcome.inputs.columns[j], &files->columns[j].column,
                                          outcome.inputs.columnHoldsMore[j]));
    // When one cannot be written, those written before it stay, and the
    // result keeps their reports, with their discrepancies.
    ReportProgress(observer, RunStage::Writing, 0.0);
    for (std::size_t j = 0; j < k; ++j) {
        try {
            WriteSolution(files->columns[j].solution, result.x[j], observer, j, k, options.infNan);
        } catch (const DataFileError& error) {
            result.reports.resize(j);
            for (std::size_t i = 0; i < j; ++i)
                JudgeResidual(outcome.residual.residuals[i], outcome.inputs.columns[i], result.x[i], n,
                              result.reports[i]);
            return error.Failure();
        }
        result.reports[j].seconds.writing = clock.Lap();
    }

    ReportProgress(observer, RunStage::Discrepancy, -1.0);
    for (std::size_t j = 0; j < k; ++j) {
        WarningFacts facts =
            JudgeResidual(outcome.residual.residuals[j], outcome.inputs.columns[j], result.x[j], n, result.reports[j]);
        facts.matrix = matrixFacts;
        facts.column = columnFacts[j];
        result.reports[j].warnings = DecideWarnings(facts);
        result.reports[j].seconds.discrepancy = clock.Lap();
    }
    return std::nullopt;
}

void GridRun::Finish() const
{
    int command = kFinish;
    MPI_Bcast(&command, 1, MPI_INT, 0, m_grid.world());
}

void GridRun::Serve() const
{
    for (;;) {
        int command = kFinish;
        MPI_Bcast(&command, 1, MPI_INT, 0, m_grid.world());
        if (command != kRun)
            return;
        GridRunRequest request;
        request.Broadcast(m_grid.world());
        try {
            RunTogether(m_grid, request, nullptr);
        } catch (const std::bad_alloc&) {
            // Every process has met it together; rank 0 reports it.
        }
    }
}

} // namespace tarvex
