// The panel loop of one blocked elimination (core/blocked_elimination.cpp):
// for each panel a plan (core/panel_plan.h), the panel factored
// (core/panel_factorisation.h), and the columns right of it updated
// (core/trailing_update.h), which factors the next panel's pivot rows on
// the way. Owns the stages and the panel's exchanges and quotients; the
// stages get the rows and the plan as inputs. Internal to the core.
#pragma once

#include "core/blocked_elimination.h"
#include "core/elimination_blocking.h"
#include "core/elimination_kernels.h"
#include "core/elimination_trace.h"
#include "core/kernel_selection.h"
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
    // quotients in the given one of the two panel-quotient blocks.
    PanelPlan PlanFor(int i0, int i1, int quotientBlock);
    double* PanelQuotients(int quotientBlock) const;
    // The general way: columns [t0, t1) of the plan's panel on rows
    // [t0, n), which have taken every step before t0, in recursive halves
    // with an update between them, which keep most of the work in the tile
    // kernels.
    void FactorPanel(const PanelPlan& plan, int t0, int t1);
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

    std::vector<int> exchanges_; // the panel's (PanelPlan::exchanges)
    // The large buffers are not initialised: each part is written before it
    // is read, and pages never touched cost nothing.
    LineArray quotients_; // PanelPlan::quotients
    // Two panels' PanelPlan::panelQuotients blocks: the current panel's,
    // and the next one's while the look-ahead factors it.
    LineArray panelQuotients_;
    std::size_t panelStride_ = 0;

    TileRunner runner_;
    QuotientPacking packing_;
    TileUpdate tiles_;
    PanelFactorisation factorisation_;
    TrailingUpdate update_;
};

} // namespace tarvex
