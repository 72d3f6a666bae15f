// The trailing update's scheduling: columns right of a panel (and b)
// brought through the panel's steps in one parallel loop, whose items
// (core/update_schedule.h) are the pieces of core/tile_update.h, the sweep
// of the panel by the blocks below it and the look-ahead's factoring of
// the next panel's pivot rows (core/panel_factorisation.h). During a kernel
// trial, the first full chunks of the updates go to the candidates in
// turn, timed. Internal to the core.
#pragma once

#include "core/elimination_blocking.h"
#include "core/item_readiness.h"
#include "core/kernel_selection.h"
#include "core/lent_threads.h"
#include "core/panel_factorisation.h"
#include "core/panel_plan.h"
#include "core/quotient_packing.h"
#include "core/system_rows.h"
#include "core/thread_budget.h"
#include "core/tile_runner.h"
#include "core/tile_update.h"
#include "core/update_modes.h"

#include <functional>

namespace tarvex {

class TrailingUpdate {
public:
    // The next panel's pivot rows, factored during this panel's update as
    // soon as the tiles over them are done, so that no thread waits for
    // that serial work between the panels.
    struct Lookahead {
        int end;               // the next panel is [t1, end)
        double* quotients;     // where its pivot rows' quotients go (PanelPlan::panelQuotients)
        std::size_t stride;    // ... a row of them per step
        bool factored = false; // FactorPivotRows ran ...
        bool swept = false;    // ... and met no zero pivot
    };

    // For an elimination of order n with these sanitised sizes, whose column
    // chunk is a multiple of tileColumns; the parts it hands its items to.
    // Throws std::bad_alloc.
    TrailingUpdate(int n, const EliminationBlocking& blocking, int tileColumns, ThreadBudget threads, TileUpdate& tiles,
                   QuotientPacking& packing, PanelFactorisation& factorisation, TileRunner& runner);

    // Brings columns [k0, k1) (and b, with RightHandSide::kUpdate) of rows
    // [t0, n) through the plan's steps [t0, t1): the exchanges, then the
    // pivot rows t0..t1-1 in order (each becomes final and gives its
    // quotients), then all rows below the pivots, tile by tile. The panel
    // columns [t0, t1) are factored already, or, with
    // PanelColumns::kSweptByBlocks, only their pivot rows
    // (FactorPivotRows), and the rows below sweep them here first. With
    // ahead, the same loop factors the next panel's pivot rows
    // [t1, ahead->end) once their tiles are done. With alongside, threads
    // do the caller's work first (Alongside), while the others take the
    // loop's items. KernelTiming::kTrial only between StartTrial and
    // StopTrial.
    struct Alongside {
        // Work that reads and writes none of the update's elements (the next
        // panel's factoring where each step chooses its pivot row by size),
        // one thread's; what it throws reaches the caller once the loop is
        // over.
        const std::function<void()>* lead;
        // Where not null, other work of that kind, another thread's.
        const std::function<void()>* other = nullptr;
        // Where not null, threads that run out of the loop's items lend
        // themselves to lead (LentThreads::Help) until it closes them.
        LentThreads* helped = nullptr;
    };
    void Run(const SystemRows& s, const PanelPlan& plan, int t0, int t1, int k0, int k1, RightHandSide rhs,
             PanelColumns panel, KernelTiming timing, Lookahead* ahead = nullptr, const Alongside* alongside = nullptr);

    // The updates' loops on the threads lent to the work that runs them
    // (the look-ahead's factoring of the next panel), where not null, in
    // place of a parallel loop of their own.
    void UseLentThreads(LentThreads* lent) { lent_ = lent; }

    // A kernel trial whose candidates take slices of the next updates; each
    // round's slices are handed out from the first update after
    // NewTrialRound (or StartTrial) on.
    void StartTrial(KernelTrial& trial);
    void NewTrialRound() { trialSlices_ = 0; }
    void StopTrial() { trial_ = nullptr; }

private:
    int TrialCandidate(int rowChunk, int columnChunk, int fullRowChunks, int columnChunks) const;

    const EliminationBlocking blocking_;
    const ThreadBudget threads_;
    TileUpdate& tiles_;
    QuotientPacking& packing_;
    PanelFactorisation& factorisation_;
    TileRunner& runner_;
    ItemReadiness ready_; // the loop's items done
    KernelTrial* trial_ = nullptr;
    int trialSlices_ = 0; // slices of the trial's current round handed out in earlier updates
    LentThreads* lent_ = nullptr;
};

} // namespace tarvex
