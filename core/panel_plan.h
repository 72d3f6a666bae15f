// One panel of the blocked elimination as its stages see it: its pivots,
// the kernel set that takes it, and where its exchanges and quotients lie.
// The panel loop (core/blocked_elimination.cpp) makes one for each panel
// and hands it to every stage, which reads nothing else of the panel.
// Internal to the core. Notation as in the method: pivot index t, pivot
// d = a(t, t), row j below it with divisor e = a(j, t).
#pragma once

#include "core/elimination_kernels.h"

#include <cstddef>

namespace tarvex {

struct PanelPlan {
    int start; // the pivots [start, end)
    int end;
    // The set that takes the panel, and its tile (during a kernel trial,
    // its candidates take some chunks of the trailing update).
    const EliminationKernels* kernels;
    int tileRows;
    int tileColumns;
    // The row exchanged with pivot row t at step t (t itself: none), at
    // t - start.
    int* exchanges;
    // a(t, k) / d of pivot t at (t - start) * quotientStride + k: for the
    // general factorisation and for updates in columns of the caller's own
    // widths (the usual update writes straight into the packed units).
    double* quotients;
    std::size_t quotientStride;
    // The quotients of the pivot rows in the panel's own columns, as
    // FactorPivotRows leaves them: one row of panelStride per step from
    // column start on, going on past the panel by the widest tile, in
    // zeros, so that a partial tile at the panel's edge reads them in place.
    const double* panelQuotients;
    std::size_t panelStride;

    int Steps() const { return end - start; }
    int& Exchange(int t) const { return exchanges[t - start]; }
    double* Quotients(int t) const { return quotients + static_cast<std::size_t>(t - start) * quotientStride; }
    const double* PanelQuotient(int t, int k) const
    {
        return panelQuotients + static_cast<std::size_t>(t - start) * panelStride + static_cast<std::size_t>(k - start);
    }
};

} // namespace tarvex
