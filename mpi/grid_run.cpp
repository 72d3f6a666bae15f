#include "mpi/grid_run.h"

#include "core/higham_estimate.h"
#include "core/pivoting.h"

#include "mpi/distributed_elimination.h"
#include "mpi/distributed_factor_solves.h"
#include "mpi/distributed_inputs.h"
#include "mpi/distributed_solution.h"
#include "mpi/grid_refinement.h"
#include "run/file_description.h"
#include "run/matrix_passes.h"
#include "run/run_computation.h"
#include "run/run_judgement.h"
#include "run/run_warnings.h"
#include "run/solution_writing.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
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
    std::vector<double> rowLargest; // of A, on every process
    double scaledNorm = 0.0;        // ||D A||_1, on every process
    ConditionEstimate estimate;     // from the grid's factors, on every process
    std::vector<int> exchanges;
    std::vector<Vector> solutions;
    std::vector<ReducedRow> reducedRows;
    std::vector<Refinement> refinements; // each x's, when refined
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
    outcome.rowLargest = RowLargestDistributed(grid, system);
    outcome.readingSeconds = clock.Lap();

    ReportProgress(observer, RunStage::Elimination, 0.0);
    outcome.scaledNorm = ScaledOneNormDistributed(grid, system, outcome.rowLargest);
    outcome.exchanges = EliminateDistributed(grid, system, request.pivoting, [observer](double done) {
        ReportProgress(observer, RunStage::Elimination, done);
    });
    outcome.solutions =
        BackSubstituteDistributed(grid, system, outcome.exchanges, outcome.rowLargest, &outcome.reducedRows);
    // The condition from the factors the elimination left, as tarvex-solve
    // estimates it from its own (every process takes part in each solve).
    const GridFactors factors(grid, system, outcome.exchanges);
    outcome.estimate = EstimateConditionFrom(outcome.scaledNorm, outcome.rowLargest, factors);
    const MatrixFileBlocks* blocks = outcome.inputs.blocks ? &*outcome.inputs.blocks : nullptr;
    if (request.refine) {
        std::optional<std::vector<Refinement>> refined =
            RefineOnGrid(grid, system, blocks, factors, outcome.inputs.columns, outcome.solutions);
        if (!refined) {
            outcome.failure = MatrixChangedSinceRead(blocks->fileName.c_str());
            return outcome;
        }
        outcome.refinements = std::move(*refined);
    }
    outcome.eliminationSeconds = clock.Lap();
    outcome.residual = ResidualDistributed(grid, system, blocks, outcome.inputs.columns, outcome.solutions);
    if (outcome.residual.fileChanged)
        outcome.failure = MatrixChangedSinceRead(blocks->fileName.c_str());
    return outcome;
}

// A as read, whole on rank 0 (collective): each band of rows from the file
// again where the processes read their blocks from it, or else from the
// copy the system kept. Returns false on every process where the file is
// not what it was.
bool GatherMatrix(const ProcessGrid& grid, const GridOutcome& outcome, Matrix* a)
{
    const DistributedSystem& system = *outcome.inputs.system;
    const MatrixFileBlocks* blocks = outcome.inputs.blocks ? &*outcome.inputs.blocks : nullptr;
    const BlockCyclic& rows = system.rows();
    const BlockCyclic& columns = system.columns();
    const std::int64_t n = system.order();
    const std::int64_t nb = system.blockSize();
    const std::int64_t width = system.localColumnsOfA();
    bool changed = false;
    std::vector<double> again;
    std::vector<double> gathered;
    for (std::int64_t band = 0; band * nb < n; ++band) {
        const std::int64_t r0 = band * nb;
        const std::int64_t height = std::min(nb, n - r0);
        const int owner = static_cast<int>(band % grid.rows());
        std::vector<double> mine;
        if (grid.myRow() == owner) {
            const std::int64_t lr0 = rows.Local(r0);
            if (blocks != nullptr) {
                if (!ReadBlockRowsAgain(*blocks, system, lr0, lr0 + height, again)) {
                    changed = true;
                    again.assign(static_cast<std::size_t>(height * width), 0.0);
                }
                mine = again;
            } else {
                mine.assign(system.OriginalRow(lr0), system.OriginalRow(lr0) + height * width);
            }
        }
        std::vector<int> counts;
        std::vector<int> displacements;
        int total = 0;
        if (grid.rank() == 0)
            for (int q = 0; q < grid.size(); ++q) {
                BlockCyclic map = columns;
                map.me = q % grid.columns();
                const int count = q / grid.columns() == owner ? static_cast<int>(height * map.LocalBelow(n)) : 0;
                counts.push_back(count);
                displacements.push_back(total);
                total += count;
            }
        gathered.resize(static_cast<std::size_t>(std::max(total, 1)));
        MPI_Gatherv(mine.data(), static_cast<int>(mine.size()), MPI_DOUBLE, gathered.data(), counts.data(),
                    displacements.data(), MPI_DOUBLE, 0, grid.world());
        if (grid.rank() != 0)
            continue;
        for (int pc = 0; pc < grid.columns(); ++pc) {
            BlockCyclic map = columns;
            map.me = pc;
            const std::int64_t theirs = map.LocalBelow(n);
            const double* from = gathered.data() + displacements[static_cast<std::size_t>(grid.RankOf(owner, pc))];
            for (std::int64_t r = 0; r < height; ++r)
                for (std::int64_t c = 0; c < theirs; ++c)
                    a->SetAt(static_cast<int>(r0 + r), static_cast<int>(map.Global(c)), from[r * theirs + c]);
        }
    }
    int changedHere = changed ? 1 : 0;
    int changedAnywhere = 0;
    MPI_Allreduce(&changedHere, &changedAnywhere, 1, MPI_INT, MPI_MAX, grid.world());
    return changedAnywhere == 0;
}

// A as read back in the system's blocks, in place of what the elimination
// left there (collective): from the file again, band by band, or from the
// copy the system kept. Returns false on every process where the file is not
// what it was; throws std::bad_alloc on every process where one has no room
// for its blocks again.
bool ReloadMatrix(const ProcessGrid& grid, GridOutcome& outcome)
{
    DistributedSystem& system = *outcome.inputs.system;
    // The rows the estimate's factors let go, back (every process told
    // whether all have them, so that none waits for one that has failed).
    bool room = true;
    try {
        system.RestoreRows();
    } catch (const std::bad_alloc&) {
        room = false;
    }
    RequireRoomEverywhere(grid, room);
    const MatrixFileBlocks* blocks = outcome.inputs.blocks ? &*outcome.inputs.blocks : nullptr;
    const std::int64_t localRows = system.rows().LocalCount();
    const std::int64_t nb = system.blockSize();
    const std::int64_t width = system.localColumnsOfA();
    const std::int64_t all = system.columns().LocalCount();
    bool changed = false;
    std::vector<double> again;
    for (std::int64_t lr0 = 0; lr0 < localRows && !changed; lr0 += nb) {
        const std::int64_t lr1 = std::min(localRows, lr0 + nb);
        if (blocks != nullptr && !ReadBlockRowsAgain(*blocks, system, lr0, lr1, again)) {
            changed = true;
            break;
        }
        for (std::int64_t lr = lr0; lr < lr1; ++lr) {
            const double* from = blocks != nullptr ? again.data() + (lr - lr0) * width : system.OriginalRow(lr);
            double* row = system.Row(lr);
            std::copy_n(from, width, row);
            std::fill(row + width, row + all, 0.0);
        }
    }
    int changedHere = changed ? 1 : 0;
    int changedAnywhere = 0;
    MPI_Allreduce(&changedHere, &changedAnywhere, 1, MPI_INT, MPI_MAX, grid.world());
    return changedAnywhere == 0;
}

// Whether the matrix is solvable, where rank 0 finds it needed (needed and
// pivoting are rank 0's; collective), found as CheckSolvability finds it.
// For the method's failure A is eliminated again on the grid with pivot
// rows chosen by size, in the blocks the run's factors held (no longer
// needed), the condition estimated from those factors, and each right-hand
// side solved and refined with them, as tarvex-solve's check does. Where they too break down, or for a run with pivot
// rows chosen by size, the classic elimination of the scaled rows, which the grid does not have, is done on rank 0 with
// A gathered there (two n x n arrays on that process, as tarvex-solve has). Returns the run's failure where the matrix
// file changed since it was read; throws std::bad_alloc on rank 0 where it has no room for A.
RunFailure FindGridSolvability(const ProcessGrid& grid, GridOutcome& outcome, bool needed, Pivoting pivoting,
                               std::optional<Solvability>& solvability)
{
    int byRows = needed && pivoting == Pivoting::kMethod ? 1 : 0;
    int classic = needed && pivoting != Pivoting::kMethod ? 1 : 0;
    int order[2] = {byRows, classic};
    MPI_Bcast(order, 2, MPI_INT, 0, grid.world());
    byRows = order[0];
    classic = order[1];
    if (byRows == 0 && classic == 0)
        return std::nullopt;
    const char* changedFile = outcome.inputs.blocks ? outcome.inputs.blocks->fileName.c_str() : "";
    Solvability found;
    if (byRows != 0) {
        if (!ReloadMatrix(grid, outcome))
            return MatrixChangedSinceRead(changedFile);
        DistributedSystem& system = *outcome.inputs.system;
        const std::vector<int> exchanges = EliminateDistributed(grid, system, Pivoting::kPartial, nullptr);
        const GridFactors factors(grid, system, exchanges);
        found.estimate = EstimateConditionFrom(outcome.scaledNorm, outcome.rowLargest, factors);
        found.source = kPivotRowsBySize;
        // A zero pivot that pivot rows chosen by size leave is a column with
        // nothing left in it: singular, with no need of another elimination.
        const std::vector<double>& diagonal = factors.Diagonal();
        const bool zeroPivot = std::find(diagonal.begin(), diagonal.end(), 0.0) != diagonal.end();
        classic = !zeroPivot && found.estimate.breakdown ? 1 : 0;
        // Each right-hand side solved and refined with those factors tells
        // whether the remedy solves it: they too may go beyond the double
        // range, for some right-hand sides and not for others.
        if (!zeroPivot) {
            std::vector<Vector> solutions;
            for (const Vector& b : outcome.inputs.columns)
                solutions.push_back(factors.Solve(b));
            const MatrixFileBlocks* blocks = outcome.inputs.blocks ? &*outcome.inputs.blocks : nullptr;
            const std::optional<std::vector<Refinement>> refined =
                RefineOnGrid(grid, system, blocks, factors, outcome.inputs.columns, solutions);
            if (!refined)
                return MatrixChangedSinceRead(changedFile);
            for (std::size_t j = 0; j < solutions.size(); ++j)
                found.remedyFails.push_back(!RemedySolves(solutions[j], (*refined)[j]));
        }
    }
    if (classic != 0) {
        enum : int { kGather = 0, kNoRoom = 1 };
        int step = kGather;
        std::optional<Matrix> a;
        if (grid.rank() == 0) {
            try {
                const int n = outcome.inputs.order;
                a.emplace(n, n, Matrix::Unset{});
            } catch (const std::bad_alloc&) {
                step = kNoRoom;
            }
        }
        MPI_Bcast(&step, 1, MPI_INT, 0, grid.world());
        if (step == kNoRoom) {
            if (grid.rank() == 0)
                throw std::bad_alloc();
            return std::nullopt;
        }
        if (!GatherMatrix(grid, outcome, a ? &*a : nullptr))
            return MatrixChangedSinceRead(changedFile);
        if (grid.rank() == 0) {
            found.estimate = EstimateConditionOfScaledRows(std::move(*a), outcome.rowLargest);
            found.source = kClassicScaledRows;
        }
    }
    found.solvable = found.estimate.rcond >= std::numeric_limits<double>::epsilon();
    solvability = found;
    return std::nullopt;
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
    result.order = n;
    result.x = outcome.solutions;
    result.reports.assign(k, RunReport());
    std::vector<WarningFacts> facts(k);
    std::vector<bool> needsSolvability(k, false);
    bool needed = false;
    // Every x judged before a solution is written, as tarvex-solve does;
    // whatever goes wrong here, the other processes are told whether the
    // solvability check follows.
    std::exception_ptr thrown;
    EliminationSummary summary;
    try {
        EliminationTrace trace;
        trace.exchangedWith = outcome.exchanges;
        const Magnitudes input = CombineRows(outcome.residual.rows, n);
        summary = SummarizeReducedRows(outcome.reducedRows, trace, input);
        for (std::size_t j = 0; j < k; ++j) {
            RunReport& report = result.reports[j];
            report.order = n;
            report.orderFromColumnFile = request.orderFromColumnFile;
            report.elimination = summary;
            report.pivoting = options.pivoting;
            report.kernels = DistributedKernels().name;
            report.seconds.reading = outcome.readingSeconds;
            report.seconds.elimination = outcome.eliminationSeconds;
            facts[j] = JudgeResidual(outcome.residual.residuals[j], outcome.inputs.columns[j], result.x[j], n, report);
            if (request.refine)
                AddRefinement(outcome.refinements[j], report, facts[j]);
            needsSolvability[j] = NeedsSolvability(report, outcome.estimate, outcome.rowLargest,
                                                   outcome.residual.extended[j], result.x[j]);
            needed = needed || needsSolvability[j];
        }
    } catch (...) {
        thrown = std::current_exception();
        needed = false;
    }
    std::optional<Solvability> solvability;
    // With pivot rows chosen by size, a zero pivot they leave is a column
    // with nothing left in it: singular, no check needed.
    if (needed && options.pivoting == Pivoting::kPartial && summary.firstZeroPivot >= 0) {
        solvability = Solvability();
        needed = false;
    }
    const RunFailure failure = FindGridSolvability(m_grid, outcome, needed, options.pivoting, solvability);
    if (thrown)
        std::rethrow_exception(thrown);
    if (failure) {
        result.x.clear();
        result.reports.clear();
        return failure;
    }
    for (std::size_t j = 0; j < k; ++j)
        AddEstimate(outcome.estimate, outcome.rowLargest, outcome.residual.extended[j], result.x[j],
                    request.refine ? &outcome.refinements[j] : nullptr,
                    needsSolvability[j] && solvability ? &*solvability : nullptr, j, result.reports[j], facts[j]);
    result.reports.front().seconds.discrepancy = clock.Lap();
    for (std::size_t j = 1; j < k; ++j)
        result.reports[j].seconds.discrepancy = result.reports.front().seconds.discrepancy;

    // The inputs' facts, a number beyond the double range read again from
    // its file before a solution may replace it; then the solutions, in
    // order.
    const long firstNonFinite = summary.firstNonFiniteInput;
    const InputFacts matrixFacts =
        MatrixFacts(n, summary, firstNonFinite >= 0 ? outcome.residual.firstNonFinite[firstNonFinite / n] : 0.0,
                    &files->matrix, outcome.inputs.matrixHoldsMore);
    for (std::size_t j = 0; j < k; ++j) {
        facts[j].matrix = matrixFacts;
        facts[j].column =
            ColumnFacts(outcome.inputs.columns[j], &files->columns[j].column, outcome.inputs.columnHoldsMore[j]);
        result.reports[j].warnings = DecideWarnings(facts[j]);
    }
    // When one cannot be written, those written before it stay, and the
    // result keeps their reports, with their discrepancies.
    ReportProgress(observer, RunStage::Writing, 0.0);
    for (std::size_t j = 0; j < k; ++j) {
        try {
            WriteSolution(files->columns[j].solution, result.x[j], observer, j, k, options.infNan);
        } catch (const DataFileError& error) {
            result.reports.resize(j);
            return error.Failure();
        }
        result.reports[j].seconds.writing = clock.Lap();
    }
    ReportProgress(observer, RunStage::Discrepancy, -1.0);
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
            GridOutcome outcome = RunTogether(m_grid, request, nullptr);
            std::optional<Solvability> unused;
            if (!outcome.failure)
                FindGridSolvability(m_grid, outcome, false, request.pivoting, unused);
        } catch (const std::bad_alloc&) {
            // Every process has met it together; rank 0 reports it.
        }
    }
}

} // namespace tarvex
