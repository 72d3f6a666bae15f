// The panel loop of the blocked elimination.
#include "core/blocked_elimination.h"

#include "core/eliminator.h"
#include "core/thread_pool.h"
#include "core/update_schedule.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace tarvex {

namespace {

// Closes the lent threads however the leader's work ends, so that no helper
// waits for more.
struct CloseAtEnd {
    LentThreads& lent;
    ~CloseAtEnd() { lent.Close(); }
};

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
    : rows_{a.m_data, b.m_data, a.m_rows},
      k_(&kernels),
      blocking_(ForOrder(UpdateSchedule::Sanitised(blocking, kernels.tileColumns), a.m_rows)),
      threads_{MaxThreads(), blocking_.workPerThread},
      trial_(trial),
      pivoting_(pivoting),
      exchanges_(static_cast<std::size_t>(blocking_.panel) * (pivoting == Pivoting::kPartial ? 2 : 1)),
      quotients_(NewLineArray(static_cast<std::size_t>(blocking_.panel) * static_cast<std::size_t>(a.m_rows))),
      panelStride_(static_cast<std::size_t>(blocking_.panel + Largest(kernels, trial).columns)),
      runner_(Largest(kernels, trial).rows, Largest(kernels, trial).columns, blocking_.panel, threads_.threads),
      packing_(a.m_rows, blocking_.panel),
      tiles_(a.m_rows, blocking_.panel, Largest(kernels, trial).rows),
      factorisation_(a.m_rows, blocking_, pivoting, threads_),
      update_(a.m_rows, blocking_, kernels.tileColumns, threads_, tiles_, packing_, factorisation_, runner_)
{
    panelQuotients_ = NewLineArray(2 * static_cast<std::size_t>(blocking_.panel) * panelStride_);
    if (pivoting_ == Pivoting::kPartial) {
        nextQuotients_ = NewLineArray(static_cast<std::size_t>(blocking_.panel) * static_cast<std::size_t>(a.m_rows));
        next_ = std::make_unique<NextPanelStages>(a.m_rows, blocking_, Largest(kernels, trial).rows,
                                                  kernels.tileColumns, threads_, factorisation_, runner_);
    }
}

Eliminator::NextPanelStages::NextPanelStages(int n, const EliminationBlocking& blocking, int tileRows, int tileColumns,
                                             ThreadBudget threads, PanelFactorisation& factorisation,
                                             TileRunner& runner)
    : packing(n, blocking.panel),
      tiles(n, blocking.panel, tileRows),
      update(n, blocking, tileColumns, threads, tiles, packing, factorisation, runner)
{
    update.UseLentThreads(&lent);
}

PanelPlan Eliminator::PlanFor(int i0, int i1, int quotientBlock)
{
    const std::size_t n = static_cast<std::size_t>(rows_.n);
    const bool second = pivoting_ == Pivoting::kPartial && quotientBlock == 1;
    return PanelPlan{i0,
                     i1,
                     k_,
                     k_->tileRows,
                     k_->tileColumns,
                     exchanges_.data() + (second ? blocking_.panel : 0),
                     second ? nextQuotients_.get() : quotients_.get(),
                     n,
                     PanelQuotients(quotientBlock),
                     panelStride_};
}

double* Eliminator::PanelQuotients(int quotientBlock) const
{
    return panelQuotients_.get() +
           static_cast<std::size_t>(quotientBlock) * static_cast<std::size_t>(blocking_.panel) * panelStride_;
}

void Eliminator::Run(BelowDiagonal below, EliminationTrace* trace)
{
    const int n = rows_.n;
    if (trace != nullptr)
        trace->exchangedWith.assign(static_cast<std::size_t>(n - 1), 0);
    if (trial_ != nullptr)
        update_.StartTrial(*trial_);
    TrailingUpdate::Lookahead ahead{0, nullptr, 0};
    int quotientBlock = 0;      // of the current panel; the look-ahead fills the other
    bool factoredAhead = false; // Pivoting::kPartial: this panel, during the last update
    for (int i0 = 0; i0 < n - 1; i0 += blocking_.panel) {
        const int i1 = std::min(i0 + blocking_.panel, n - 1); // the last pivot is n - 2
        const PanelPlan plan = PlanFor(i0, i1, quotientBlock);
        const bool partial = pivoting_ == Pivoting::kPartial;
        // Where each step chooses its pivot row by size, the search needs the
        // whole column below: every panel takes the general way, factored
        // during the previous panel's update (but for the first).
        if (partial) {
            if (!factoredAhead)
                FactorPanelOnAllThreads(plan);
            factoredAhead = UpdateFactoringNext(plan, 1 - quotientBlock, below);
        } else {
            // Most panels have no zero pivot: their pivot rows are factored
            // alone (by the previous panel's update, but for the first), and
            // each block of rows below then sweeps the panel by itself. A
            // panel with a zero pivot takes the general way, which finds its
            // exchanges.
            const bool swept =
                ahead.factored
                    ? ahead.swept
                    : factorisation_.FactorPivotRows(rows_, *k_, i0, i1, PanelQuotients(quotientBlock), panelStride_);
            if (swept)
                for (int t = i0; t < i1; ++t)
                    plan.Exchange(t) = t;
            else
                FactorPanel(plan, i0, i1, update_);
            ahead = TrailingUpdate::Lookahead{std::min(i1 + blocking_.panel, n - 1), PanelQuotients(1 - quotientBlock),
                                              panelStride_};
            update_.Run(rows_, plan, i0, i1, i1, n, RightHandSide::kUpdate,
                        swept ? PanelColumns::kSweptByBlocks : PanelColumns::kFactored,
                        trial_ != nullptr ? KernelTiming::kTrial : KernelTiming::kChosenSet,
                        i1 < n - 1 ? &ahead : nullptr);
        }
        quotientBlock = 1 - quotientBlock;
        if (trial_ != nullptr && trial_->RoundComplete()) {
            if (trial_->NextRound()) {
                update_.NewTrialRound();
            } else {
                UseKernels(trial_->Finish());
                trial_ = nullptr;
                update_.StopTrial();
            }
        }
        if (below == BelowDiagonal::kZeros)
            ClearBelowDiagonal(i0, i1);
        else if (!(partial && factoredAhead)) // the look-ahead's loop moved them
            MoveEarlierDivisors(plan);
        if (trace != nullptr) {
            for (int t = i0; t < i1; ++t)
                trace->exchangedWith[static_cast<std::size_t>(t)] = plan.Exchange(t);
            if (trace->progress)
                trace->progress(WorkDone(i1));
        }
    }
    // An elimination that ended before every candidate had all its samples
    // still chooses from what it measured.
    if (trial_ != nullptr && trial_->Measured())
        trial_->Finish();
}

void Eliminator::FactorPanel(const PanelPlan& plan, int t0, int t1, TrailingUpdate& update, LentThreads* lent)
{
    if (t1 - t0 <= blocking_.base) {
        factorisation_.FactorColumns(rows_, plan, t0, t1, lent);
        return;
    }
    const int tm = t0 + (t1 - t0) / 2;
    FactorPanel(plan, t0, tm, update, lent);
    update.Run(rows_, plan, t0, tm, tm, t1, RightHandSide::kLeave, PanelColumns::kFactored, KernelTiming::kChosenSet);
    FactorPanel(plan, tm, t1, update, lent);
}

// A panel that no look-ahead factored (the first, and those after an
// update too small to share): the factoring itself on all threads, its
// leader's loops taken by the others as in the look-ahead.
void Eliminator::FactorPanelOnAllThreads(const PanelPlan& plan)
{
    const int steps = plan.Steps();
    const int threads = threads_.For(static_cast<long>(rows_.n - plan.start) * steps * steps);
    if (threads < 2) {
        FactorPanel(plan, plan.start, plan.end, update_);
        return;
    }
    LentThreads& lent = next_->lent;
    lent.Open();
    ParallelFor(threads, threads, 1, [&](long i) {
        if (i > 0) {
            lent.Help();
            return;
        }
        const CloseAtEnd close{lent};
        FactorPanel(plan, plan.start, plan.end, next_->update, &lent);
    });
}

// The next panel's columns first, on all threads; then the rest, while one
// thread factors the next panel, whose columns have taken this panel's
// steps by then. That factoring is mostly serial (each step's search reads
// the whole column below); done between the panels it would keep the other
// threads waiting. It touches only the next panel's columns (rows
// exchanged there alone) and its own buffers; the exchanges reach the
// columns right of it in its own update, as they would after it. Threads
// done with the update's items lend themselves to the factoring's
// parallel stretches (its updates, and the rows of each step).
bool Eliminator::UpdateFactoringNext(const PanelPlan& plan, int nextBlock, BelowDiagonal below)
{
    const int n = rows_.n;
    const int i0 = plan.start;
    const int i1 = plan.end;
    const KernelTiming timing = trial_ != nullptr ? KernelTiming::kTrial : KernelTiming::kChosenSet;
    const int i2 = std::min(i1 + blocking_.panel, n - 1);
    // On one thread the split only adds a second pass over the divisors.
    if (i1 >= n - 1 || threads_.For(static_cast<long>(n - i0) * (n - i2) * (i1 - i0)) < 2) {
        update_.Run(rows_, plan, i0, i1, i1, n, RightHandSide::kUpdate, PanelColumns::kFactored, timing);
        return false;
    }
    update_.Run(rows_, plan, i0, i1, i1, i2, RightHandSide::kLeave, PanelColumns::kFactored, KernelTiming::kChosenSet);
    const PanelPlan next = PlanFor(i1, i2, nextBlock);
    LentThreads& lent = next_->lent;
    lent.Open();
    const std::function<void()> factorNext = [&] {
        const CloseAtEnd close{lent};
        FactorPanel(next, i1, i2, next_->update, &lent);
    };
    const std::function<void()> moveDivisors = [&] { MoveEarlierDivisors(plan); };
    const TrailingUpdate::Alongside alongside{&factorNext, below == BelowDiagonal::kDivisors ? &moveDivisors : nullptr,
                                              &lent};
    update_.Run(rows_, plan, i0, i1, i2, n, RightHandSide::kUpdate, PanelColumns::kFactored, timing, nullptr,
                &alongside);
    return true;
}

// The share of the elimination's updates done once the pivots before i are
// through: step t updates about (n - t)^2 elements.
double Eliminator::WorkDone(int i) const
{
    const int n = rows_.n;
    if (i >= n - 1)
        return 1.0;
    const double left = static_cast<double>(n - i) / static_cast<double>(n);
    return 1.0 - left * left * left;
}

void Eliminator::UseKernels(const EliminationKernels& k) { k_ = &k; }

// The panel's exchanges, applied to the divisors of the panels before it
// (columns left of its start), so that each row keeps below the diagonal
// the divisors it used itself, as if whole rows had been exchanged.
// Carrying the steps to further right-hand sides reads them
// (core/right_hand_sides.h). Pivot rows chosen by size exchange at nearly
// every step: there it runs beside the look-ahead's loop, which touches
// none of these columns.
void Eliminator::MoveEarlierDivisors(const PanelPlan& plan)
{
    for (int t = plan.start; t < plan.end; ++t)
        if (plan.Exchange(t) != t)
            std::swap_ranges(rows_.Row(t), rows_.Row(t) + plan.start, rows_.Row(plan.Exchange(t)));
}

void Eliminator::ClearBelowDiagonal(int i0, int i1)
{
    const int n = rows_.n;
    const int threads = threads_.For(static_cast<long>(n - i0) * (i1 - i0) / 4);
    ParallelFor(n - i0 - 1, threads, 64, [&](long i) {
        const int j = i0 + 1 + static_cast<int>(i);
        std::fill(rows_.Row(j) + i0, rows_.Row(j) + std::min(j, i1), 0.0);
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
