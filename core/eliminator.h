// The panel loop of one blocked elimination (core/blocked_elimination.cpp):
// for each panel a plan (core/panel_plan.h), the panel factored
// (core/panel_factorisation.h), and the columns right of it updated
// (core/trailing_update.h), which factors the next panel's pivot rows on
// the way (or, where each step chooses its pivot row by size, the whole
// next panel, on one thread, with stages of its own). Owns the stages and the panel's exchanges and quotients; the
// stages get the rows and the plan as inputs. Internal to the core.
#pragma once

#include "core/blocked_elimination.h"
#include "core/elimination_blocking.h"
#include "core/elimination_kernels.h"
#include "core/elimination_trace.h"
#include "core/kernel_selection.h"
#include "core/lent_threads.h"
#include "core/line_array.h"
#include "core/matrix.h"
#include "core/panel_factorisation.h"
#include "core/panel_plan.h"
#include "core/pivoting.h"
#include "core/quotient_packing.h"
#include "core/system_rows.h"
#include "core/thread_budget.h"
#include "core/tile_runner.h"
#include "core/tile_update.h"
#include "core/trailing_update.h"
#include "core/vector.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace tarvex {

class Eliminator {
public:
    // trial, when not null, is run on the trailing updates of the first
    // panels; its choice then does the rest.
    Eliminator(Matrix& a, Vector& b, const EliminationKernels& kernels, const EliminationBlocking& blocking,
               KernelTrial* trial, Pivoting pivoting);

    void Run(BelowDiagonal below, EliminationTrace* trace);

private:
    // The plan of panel [i0, i1) with the current kernel set, its
    // quotients in the given one of the two panel-quotient blocks (and, with
    // Pivoting::kPartial, its exchanges and quotients in that one of two).
    PanelPlan PlanFor(int i0, int i1, int quotientBlock);
    double* PanelQuotients(int quotientBlock) const;
    // The general way: columns [t0, t1) of the plan's panel on rows
    // [t0, n), which have taken every step before t0, in recursive halves
    // with an update between them, which keep most of the work in the tile
    // kernels; the updates by `update`.
    // With lent, the look-ahead's: its loops on the threads lent to it.
    void FactorPanel(const PanelPlan& plan, int t0, int t1, TrailingUpdate& update, LentThreads* lent = nullptr);
    // Pivoting::kPartial: a panel not factored ahead, by FactorPanel with
    // the lent threads of all the elimination's.
    void FactorPanelOnAllThreads(const PanelPlan& plan);
    // Pivoting::kPartial: the columns right of the panel through its steps,
    // the next panel factored meanwhile (into block nextBlock) where there
    // is one; returns whether it was.
    // With BelowDiagonal::kDivisors, the same loop moves the earlier
    // divisors (MoveEarlierDivisors) where it factors the next panel.
    bool UpdateFactoringNext(const PanelPlan& plan, int nextBlock, BelowDiagonal below);
    double WorkDone(int i) const;
    void UseKernels(const EliminationKernels& k);
    void ClearBelowDiagonal(int i0, int i1);
    void MoveEarlierDivisors(const PanelPlan& plan);

    const SystemRows rows_;
    const EliminationKernels* k_; // the set for everything but the trial's slices
    const EliminationBlocking blocking_;
    const ThreadBudget threads_;
    KernelTrial* trial_;
    const Pivoting pivoting_;

    // The panel's (PanelPlan::exchanges); with Pivoting::kPartial two
    // panels' (the current one's, and the next one's while it is factored).
    std::vector<int> exchanges_;
    // The large buffers are not initialised: each part is written before it
    // is read, and pages never touched cost nothing.
    LineArray quotients_;     // PanelPlan::quotients
    LineArray nextQuotients_; // ... of the next panel, with Pivoting::kPartial
    // Two panels' PanelPlan::panelQuotients blocks: the current panel's,
    // and the next one's while the look-ahead factors it.
    LineArray panelQuotients_;
    std::size_t panelStride_ = 0;

    TileRunner runner_;
    QuotientPacking packing_;
    TileUpdate tiles_;
    PanelFactorisation factorisation_;
    TrailingUpdate update_;

    // Pivoting::kPartial: the stages that factor the next panel while
    // update_ takes this one's trailing columns, whose buffers are in use
    // meanwhile.
    struct NextPanelStages {
        NextPanelStages(int n, const EliminationBlocking& blocking, int tileRows, int tileColumns, ThreadBudget threads,
                        PanelFactorisation& factorisation, TileRunner& runner);
        QuotientPacking packing;
        TileUpdate tiles;
        TrailingUpdate update; // its loops on `lent`
        LentThreads lent;
    };
    std::unique_ptr<NextPanelStages> next_;
};

} // namespace tarvex
