// The quotients of a trailing update's pivot rows, packed for the tiles:
// in units of kColumnUnit columns, and in each unit in strips of
// kStripColumns columns that hold their columns' quotients step after step.
// A tile then reads each of its strips as one dense stream instead of a
// matrix row apart (a page or more at large orders, a new page and a new
// translation at every step), as BLIS packs its panels of B; and
// consecutive steps of a strip lie in consecutive cache lines, where a
// unit's rows, a whole number of lines apart, would put a tile's quotients
// of all steps into a few sets of the level-1 cache. The last unit, where
// it is narrower, goes on to its full width with the last column's
// quotients, so that the partial tiles at the matrix's edge read their
// quotients in place too. Internal to the core.
//
// One update's packing at a time: steps [t0, t0 + steps) at the columns
// from k0 on.
#pragma once

#include "core/elimination_blocking.h"
#include "core/elimination_kernels.h"
#include "core/line_array.h"
#include "core/panel_plan.h"

#include <cstddef>

namespace tarvex {

class QuotientPacking {
public:
    // Room for updates of up to `steps` steps over up to n columns; throws
    // std::bad_alloc.
    QuotientPacking(int n, int steps);

    // Where the quotient of the update's first step at column c goes: the
    // step after it is kStripColumns further on.
    double* At(int steps, int k0, int c) const
    {
        const std::size_t unit = static_cast<std::size_t>((c - k0) / kColumnUnit);
        const std::size_t s = static_cast<std::size_t>(steps);
        return packed_.get() + unit * s * kColumnUnit +
               static_cast<std::size_t>(QuotientOffset(static_cast<long>(s) * kStripColumns, 0,
                                                       (c - k0) % kColumnUnit));
    }

    // Copies the quotients of steps [t0, t1) at columns [c0, c1), from the
    // plan's, into the units of the update of columns [k0, k1).
    void Pack(const PanelPlan& plan, int t0, int t1, int k0, int c0, int c1, int k1);

    // Where the update's last column `end` falls inside a unit, the unit's
    // columns from there on repeat the quotients of the column before.
    void PadUnit(int steps, int k0, int end);

private:
    void StoreInStrips(int steps, int k0, int step, int c, const double* values, int count);

    LineArray packed_;
};

} // namespace tarvex
