// The trailing update's loop. The loops hand out chunks of rows and
// columns to threads; inside a chunk each block of rows is taken through
// the steps tile by tile by the micro-kernels.
#include "core/trailing_update.h"

#include "core/thread_pool.h"
#include "core/update_schedule.h"

#include <algorithm>
#include <exception>

#include <time.h>

namespace tarvex {

namespace {

// Processor time of the calling thread: a trial's slice that the system
// set aside for another process meanwhile is timed for the work it did,
// not for the wait.
double ThreadSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

} // namespace

TrailingUpdate::TrailingUpdate(int n, const EliminationBlocking& blocking, int tileColumns, ThreadBudget threads,
                               TileUpdate& tiles, QuotientPacking& packing, PanelFactorisation& factorisation,
                               TileRunner& runner)
    : blocking_(blocking),
      threads_(threads),
      tiles_(tiles),
      packing_(packing),
      factorisation_(factorisation),
      runner_(runner)
{
    ready_.Reserve(UpdateSchedule::Capacity(n, blocking, tileColumns));
}

void TrailingUpdate::StartTrial(KernelTrial& trial)
{
    trial_ = &trial;
    trialSlices_ = 0;
}

void TrailingUpdate::Run(const SystemRows& rows, const PanelPlan& plan, int t0, int t1, int k0, int k1,
                         RightHandSide rhs, PanelColumns panel, KernelTiming timing, Lookahead* ahead,
                         const Alongside* alongside)
{
    const int n = rows.n;
    const int threads = threads_.For(static_cast<long>(n - t0) * (k1 - k0) * (t1 - t0));
    const UpdateSchedule s = UpdateSchedule::For(UpdateRegion{n, t0, t1, k0, k1}, blocking_, plan.tileRows, threads,
                                                 rhs, timing, ahead != nullptr ? ahead->end : 0);
    const UpdateItems& items = s.items;
    const bool withB = rhs == RightHandSide::kUpdate;
    const bool trial = timing == KernelTiming::kTrial;

    // The serial parts are items of their own that later ones wait for:
    // done before the loop, they would keep every thread waiting for one.
    // The pivot rows of group g (rows t0 + g mr .. ) first take the steps
    // before the group in tiles: their divisors, packed by the items that
    // the pieces wait for. Each piece of columns: the exchanges, then the
    // pivot rows; and meanwhile the rows below: their divisors, and b. The
    // two kinds of work touch different elements and go side by side.
    const auto prepare = [&](long item) {
        if (item < items.firstGroup) {
            tiles_.UpdatePivotRowsB(rows, plan, t0, t1);
            return;
        }
        if (item < items.firstPiece) {
            tiles_.PackGroup(rows, plan, t0, t1, static_cast<int>(item - items.firstGroup) + 1);
            return;
        }
        if (item < items.firstBlock) {
            const int c0 = k0 + static_cast<int>(item - items.firstPiece) * s.pivotColumns;
            const int c1 = std::min(c0 + s.pivotColumns, k1);
            if (!ready_.Await(items.firstGroup, items.firstPiece))
                return; // a preparing item threw: the loop ends with its exception
            if (s.intoUnits) {
                tiles_.FinishPivotRows(rows, plan, runner_, t0, t1, c0, c1, packing_.At(s.steps, k0, c0), kStripColumns,
                                       static_cast<long>(s.steps) * kStripColumns);
                packing_.PadUnit(s.steps, k0, c1);
            } else {
                tiles_.FinishPivotRows(rows, plan, runner_, t0, t1, c0, c1, plan.Quotients(t0) + c0, n, kStripColumns);
                packing_.Pack(plan, t0, t1, k0, c0, c1, k1);
            }
            return;
        }
        const int block = static_cast<int>(item - items.firstBlock);
        const int r = t1 + block * kBlockRows;
        if (panel == PanelColumns::kSweptByBlocks)
            factorisation_.SweepBlock(rows, plan, tiles_.Below(), runner_, block, s.run);
        else
            tiles_.PackBlock(rows, t0, t1, block, s.run);
        if (withB && ready_.Await(0, items.firstGroup))
            tiles_.StepBlockB(rows, plan, r, std::min(kBlockRows, n - r), t0, t1);
    };

    // Then the rows below, chunk by chunk, in the same loop: a chunk starts
    // once the pieces of its columns and the blocks of its rows are done.
    ready_.Reset(items.flagged);
    const auto update = [&](long item) {
        const int rowChunk = static_cast<int>(item / s.columnChunks);
        const int columnChunk = static_cast<int>(item % s.columnChunks);
        const int c0 = k0 + columnChunk * s.columnChunk;
        const int c1 = std::min(c0 + s.columnChunk, k1);
        const int firstBlock = s.FirstBlockOf(rowChunk);
        const int lastBlock = s.FirstBlockOf(rowChunk + 1);
        if (!ready_.Await(s.PieceOf(c0), s.PieceOf(c1 - 1) + 1) ||
            !ready_.Await(items.firstBlock + firstBlock, items.firstBlock + lastBlock))
            return; // a preparing item threw: the loop ends with its exception
        const int candidate = trial ? TrialCandidate(rowChunk, columnChunk, s.fullRowChunks, s.columnChunks) : -1;
        if (candidate < 0) {
            tiles_.UpdateBlocks(*plan.kernels, rows, plan, packing_, runner_, firstBlock, lastBlock, t0, t1, k0, c0, c1,
                                k1, s.run);
            return;
        }
        const double start = ThreadSeconds();
        tiles_.UpdateBlocks(trial_->Candidate(candidate), rows, plan, packing_, runner_, firstBlock, lastBlock, t0, t1,
                            k0, c0, c1, k1, s.run);
        const double seconds = ThreadSeconds() - start;
        trial_->Record(candidate, static_cast<double>(blocking_.rowChunk) * (c1 - c0) * s.steps, seconds);
    };
    const auto factorAhead = [&] {
        for (int rc = 0; rc < s.lookaheadRowChunks; ++rc)
            for (int cc = 0; cc < s.lookaheadColumnChunks; ++cc)
                if (!ready_.Await(s.LookaheadFlag(rc, cc), s.LookaheadFlag(rc, cc) + 1))
                    return;
        if (ready_.Failed())
            return; // the loop is ending with an exception
        ahead->swept =
            factorisation_.FactorPivotRows(rows, *plan.kernels, t1, ahead->end, ahead->quotients, ahead->stride);
        ahead->factored = true;
    };
    // The caller's work comes first (item 0, then 1), handed out before
    // the others: no item waits for it, so what it throws is kept until the
    // loop is over instead of ending the loop while a later item waits for
    // one not yet started. Helpers for it come last, one for each thread
    // but the lead's.
    const long own = alongside == nullptr ? 0 : alongside->other != nullptr ? 2 : 1;
    const long helpers = alongside != nullptr && alongside->helped != nullptr ? threads - 1 : 0;
    const long loopItems = s.LoopItems();
    std::exception_ptr ownFailures[2];
    const auto body = [&](long item) {
        if (item < own) {
            try {
                (*(item == 0 ? alongside->lead : alongside->other))();
            } catch (...) {
                ownFailures[item] = std::current_exception();
            }
            return;
        }
        item -= own;
        if (item >= loopItems) {
            alongside->helped->Help();
            return;
        }
        if (item < items.prepared) {
            ready_.Run(item, [&] { prepare(item); });
            return;
        }
        long u = item - items.prepared;
        if (u == s.lookaheadItem) {
            factorAhead();
            return;
        }
        if (s.HasLookahead() && u > s.lookaheadItem)
            --u;
        const long flag = s.LookaheadFlag(static_cast<int>(u / s.columnChunks), static_cast<int>(u % s.columnChunks));
        if (flag >= 0)
            ready_.Run(flag, [&] { update(u); });
        else
            update(u);
    };
    if (lent_ != nullptr && alongside == nullptr)
        lent_->Run(loopItems, body);
    else
        ParallelFor(loopItems + own + helpers, threads, 1, body);
    for (const std::exception_ptr& failure : ownFailures)
        if (failure)
            std::rethrow_exception(failure);
    if (trial)
        trialSlices_ += static_cast<int>(std::min<long>(s.TimedChunks(), trial_->RoundSlices() - trialSlices_));
}

// The candidate that takes a chunk of the trailing update during a trial,
// or -1. Only full chunks (of blocking_.rowChunk rows and columnChunk
// columns) are timed, so that every candidate meets the same work; the
// first ones in the loop's order go to the round's candidates in turn
// (KernelTrial::SliceCandidate), and so run side by side, under the same
// load. A panel with fewer full chunks than the round wants leaves the rest
// to the next panels.
int TrailingUpdate::TrialCandidate(int rowChunk, int columnChunk, int fullRowChunks, int columnChunks) const
{
    if (rowChunk >= fullRowChunks || columnChunk >= columnChunks - 1)
        return -1;
    const long slice = trialSlices_ + static_cast<long>(rowChunk) * (columnChunks - 1) + columnChunk;
    return slice < trial_->RoundSlices() ? trial_->SliceCandidate(static_cast<int>(slice)) : -1;
}

} // namespace tarvex
