// The panel loop of the blocked elimination and its buffers.
#include "core/blocked_elimination.h"

#include "core/eliminator.h"
#include "core/thread_pool.h"
#include "core/update_schedule.h"

#include <algorithm>

namespace tarvex {

namespace {

// The largest tile of the sets an elimination may run: partial tiles are
// padded to it in scratch, and groups of pivot rows are as high as it.
struct LargestTile {
    int rows;
    int columns;
};

LargestTile Largest(const EliminationKernels& kernels, const KernelTrial* trial)
{
    LargestTile t{kernels.tileRows, kernels.tileColumns};
    for (int i = 0; trial != nullptr && i < trial->CandidateCount(); ++i) {
        t.rows = std::max(t.rows, trial->Candidate(i).tileRows);
        t.columns = std::max(t.columns, trial->Candidate(i).tileColumns);
    }
    return t;
}

// An order below a panel's steps takes one panel of its own steps: a small
// system allocates for its size, not for a full panel.
EliminationBlocking ForOrder(EliminationBlocking blocking, int n)
{
    blocking.panel = std::min(blocking.panel, std::max(n - 1, 1));
    return blocking;
}

} // namespace

Eliminator::Eliminator(Matrix& a, Vector& b, const EliminationKernels& kernels, const EliminationBlocking& blocking,
                       KernelTrial* trial, Pivoting pivoting)
    : k_(&kernels),
      mr_(kernels.tileRows),
      nr_(kernels.tileColumns),
      blocking_(ForOrder(UpdateSchedule::Sanitised(blocking, kernels.tileColumns), a.m_rows)),
      a_(a.m_data),
      b_(b.m_data),
      n_(a.m_rows),
      threads_(MaxThreads()),
      trial_(trial),
      pivoting_(pivoting)
{
    const LargestTile largest = Largest(kernels, trial);
    const std::size_t panel = static_cast<std::size_t>(blocking_.panel);
    const std::size_t rows = static_cast<std::size_t>(n_ + kBlockRows);
    exchange_.resize(panel);
    quotients_ = NewLineArray(panel * static_cast<std::size_t>(n_));
    const std::size_t units = static_cast<std::size_t>((n_ + kColumnUnit - 1) / kColumnUnit);
    packedQuotients_ = NewLineArray(panel * units * kColumnUnit);
    bQuotients_.resize(panel);
    ready_.Reserve(UpdateSchedule::Capacity(n_, blocking_, kernels.tileColumns));
    progress_.resize(static_cast<std::size_t>(n_));
    if (pivoting_ == Pivoting::kPartial) {
        scales_.resize(static_cast<std::size_t>(n_));
        dividedScales_.resize(static_cast<std::size_t>(n_));
        const std::size_t stride = BaseStride(blocking_.base);
        baseColumns_.reset(new double[static_cast<std::size_t>(n_) * stride]());
        baseQuotients_.reset(new double[static_cast<std::size_t>(blocking_.base) * stride]);
    }
    below_.Reserve(rows * panel, rows);
    // Group g holds g mr steps of mr rows: below (panel + mr)^2 / 2 entries.
    const std::size_t groupRows = panel + static_cast<std::size_t>(largest.rows);
    groups_.Reserve(groupRows * groupRows, groupRows);
    pivotBlock_.reset(new double[panel * panel]);
    panelStride_ = panel + static_cast<std::size_t>(largest.columns);
    panelQuotients_ = NewLineArray(2 * panel * panelStride_);
    scratchPerThread_ = static_cast<std::size_t>(largest.rows + blocking_.panel) * static_cast<std::size_t>(largest.columns);
    scratch_ = NewLineArray(scratchPerThread_ * static_cast<std::size_t>(threads_));
}

void Eliminator::Run(BelowDiagonal below, EliminationTrace* trace)
{
    if (trace != nullptr)
        trace->exchangedWith.assign(static_cast<std::size_t>(n_ - 1), 0);
    Lookahead ahead{0, nullptr};
    for (int i0 = 0; i0 < n_ - 1; i0 += blocking_.panel) {
        const int i1 = std::min(i0 + blocking_.panel, n_ - 1); // the last pivot is n - 2
        panelStart_ = i0;
        // Most panels have no zero pivot: their pivot rows are factored
        // alone (by the previous panel's update, but for the first), and
        // each block of rows below then sweeps the panel by itself. A panel
        // with a zero pivot takes the general way, which finds its
        // exchanges; so does every panel where each step chooses its pivot
        // row by size, which needs the whole column below.
        const bool partial = pivoting_ == Pivoting::kPartial;
        const bool swept = !partial && (ahead.factored ? ahead.swept
                                                       : FactorPivotRows(i0, i1, PanelQuotients(currentPanelQuotients_)));
        if (swept)
            for (int t = i0; t < i1; ++t)
                Exchange(t) = t;
        else
            FactorPanel(i0, i1);
        ahead = Lookahead{std::min(i1 + blocking_.panel, n_ - 1), PanelQuotients(1 - currentPanelQuotients_)};
        UpdateColumns(i0, i1, i1, n_, RightHandSide::kUpdate, swept ? PanelColumns::kSweptByBlocks : PanelColumns::kFactored,
                      trial_ != nullptr ? KernelTiming::kTrial : KernelTiming::kChosenSet,
                      i1 < n_ - 1 && !partial ? &ahead : nullptr);
        currentPanelQuotients_ = 1 - currentPanelQuotients_;
        if (trial_ != nullptr && trial_->RoundComplete()) {
            if (trial_->NextRound()) {
                trialSlices_ = 0;
            } else {
                UseKernels(trial_->Finish());
                trial_ = nullptr;
            }
        }
        if (below == BelowDiagonal::kZeros)
            ClearBelowDiagonal(i0, i1);
        else
            MoveEarlierDivisors(i0, i1);
        if (trace != nullptr) {
            for (int t = i0; t < i1; ++t)
                trace->exchangedWith[static_cast<std::size_t>(t)] = Exchange(t);
            if (trace->progress)
                trace->progress(WorkDone(i1));
        }
    }
    // An elimination that ended before every candidate had all its samples
    // still chooses from what it measured.
    if (trial_ != nullptr && trial_->Measured())
        trial_->Finish();
}

// The share of the elimination's updates done once the pivots before i are
// through: step t updates about (n - t)^2 elements.
double Eliminator::WorkDone(int i) const
{
    if (i >= n_ - 1)
        return 1.0;
    const double left = static_cast<double>(n_ - i) / static_cast<double>(n_);
    return 1.0 - left * left * left;
}

void Eliminator::UseKernels(const EliminationKernels& k)
{
    k_ = &k;
    mr_ = k.tileRows;
    nr_ = k.tileColumns;
}

// Threads for a region of `work` element updates.
int Eliminator::ThreadsFor(long work) const
{
    return static_cast<int>(std::clamp<long>(work / blocking_.workPerThread, 1, threads_));
}

double* Eliminator::Scratch()
{
    return scratch_.get() + scratchPerThread_ * static_cast<std::size_t>(CurrentWorker());
}

// The panel's exchanges, applied to the divisors of the panels before it
// (columns left of i0), so that each row keeps below the diagonal the
// divisors it used itself, as if whole rows had been exchanged. Carrying the
// steps to further right-hand sides reads them (core/right_hand_sides.h).
void Eliminator::MoveEarlierDivisors(int i0, int i1)
{
    for (int t = i0; t < i1; ++t)
        if (Exchange(t) != t)
            std::swap_ranges(Row(t), Row(t) + i0, Row(Exchange(t)));
}

void Eliminator::ClearBelowDiagonal(int i0, int i1)
{
    const int threads = ThreadsFor(static_cast<long>(n_ - i0) * (i1 - i0) / 4);
    ParallelFor(n_ - i0 - 1, threads, 64, [&](long i) {
        const int j = i0 + 1 + static_cast<int>(i);
        std::fill(Row(j) + i0, Row(j) + std::min(j, i1), 0.0);
    });
}

namespace {

void NothingToEliminate(EliminationTrace* trace)
{
    if (trace != nullptr) {
        trace->exchangedWith.clear();
        if (trace->progress)
            trace->progress(1.0);
    }
}

} // namespace

void BlockedForwardEliminate(Matrix& a, Vector& b, const EliminationKernels& kernels,
                             const EliminationBlocking& blocking, BelowDiagonal below, EliminationTrace* trace,
                             Pivoting pivoting)
{
    if (trace != nullptr)
        trace->kernels = kernels.name;
    if (a.m_rows < 2) {
        NothingToEliminate(trace);
        return;
    }
    Eliminator eliminator(a, b, kernels, blocking, nullptr, pivoting);
    eliminator.Run(below, trace);
}

void BlockedForwardEliminate(Matrix& a, Vector& b, KernelTrial& trial, const EliminationBlocking& blocking,
                             BelowDiagonal below, EliminationTrace* trace, Pivoting pivoting)
{
    if (a.m_rows < 2) {
        NothingToEliminate(trace);
        return;
    }
    Eliminator eliminator(a, b, trial.Default(), blocking, &trial, pivoting);
    eliminator.Run(below, trace);
    // The set the trial chose took the rest of the work.
    if (trace != nullptr)
        trace->kernels = trial.Default().name;
}

void BlockedForwardEliminate(Matrix& a, Vector& b, BelowDiagonal below, EliminationTrace* trace, Pivoting pivoting)
{
    KernelChoice& choice = KernelChoice::ForProcess();
    const EliminationBlocking blocking = CachedBlocking();
    if (a.m_rows >= 2 && choice.TrialFits(a.m_rows, blocking)) {
        KernelTrial trial(choice, choice.FinalSamples(a.m_rows, blocking));
        BlockedForwardEliminate(a, b, trial, blocking, below, trace, pivoting);
        return;
    }
    BlockedForwardEliminate(a, b, choice.Current(), blocking, below, trace, pivoting);
}

} // namespace tarvex
