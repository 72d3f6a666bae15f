// What a trailing update does to the elements, piece by piece, for its
// schedule (core/trailing_update.cpp) to hand out: the pivot rows' columns
// finished step after step, the rows below packed and taken through the
// panel's steps tile by tile, and b alongside. Each piece reads the panel's
// plan and the packed values its schedule waits for, nothing else. Holds
// the packed divisors of the rows below (which the panel's sweep fills
// instead, core/panel_factorisation.h), of the pivot rows' groups, and the
// pivot rows' b quotients. Internal to the core.
#pragma once

#include "core/packed_divisors.h"
#include "core/panel_plan.h"
#include "core/quotient_packing.h"
#include "core/system_rows.h"
#include "core/tile_runner.h"

#include <cstddef>
#include <vector>

namespace tarvex {

class TileUpdate {
public:
    // Room for an elimination of order n with panels of up to `steps` steps
    // and tiles up to tileRows high; throws std::bad_alloc.
    TileUpdate(int n, int steps, int tileRows);

    // The divisors of the rows below, kBlockRows rows to a block.
    PackedDivisors& Below() { return below_; }

    // Packs group g (g > 0) of the pivot rows [t0, t1) for the steps before
    // it, in the plan's tile height.
    void PackGroup(const SystemRows& s, const PanelPlan& plan, int t0, int t1, int g);

    // Packs the divisors of steps [t0, t1) of block `block` below them, in
    // runs of `run` rows.
    void PackBlock(const SystemRows& s, int t0, int t1, int block, int run);

    // Columns [c0, c1) of the pivot rows [t0, t1): the exchanges, then each
    // group of rows through the steps before it in tiles and its own row by
    // row, with the plan's kernel set. The quotients of step t at column
    // c0 + j go to q + (t - t0) ldq + QuotientOffset(lds, 0, j): side by
    // side where lds is kStripColumns, or into the strips of one packed unit
    // (c0 its first column, at most kColumnUnit columns).
    void FinishPivotRows(const SystemRows& s, const PanelPlan& plan, TileRunner& tiles, int t0, int t1, int c0, int c1,
                         double* q, long ldq, long lds);

    // Blocks [firstBlock, lastBlock) below the steps [t0, t1), columns
    // [c0, c1) of the update of columns [k0, k1), by the tiles of kernel
    // set k; the blocks' divisors lie in runs of `run` rows (k's tile
    // height or the block). Quotients from the packed units, or from the
    // plan's where a tile is not inside one unit or would read past c1
    // before the update's end (the packing there is another chunk's).
    void UpdateBlocks(const EliminationKernels& k, const SystemRows& s, const PanelPlan& plan,
                      const QuotientPacking& packing, TileRunner& tiles, int firstBlock, int lastBlock, int t0, int t1,
                      int k0, int c0, int c1, int k1, int run) const;

    // b of the pivot rows through steps [t0, t1): the exchanges and the
    // pivot elements; leaves the quotients b(t) / d for StepBlockB.
    void UpdatePivotRowsB(const SystemRows& s, const PanelPlan& plan, int t0, int t1);

    // Rows [r, r + rows) of b (at most a block's) through steps [t0, t1).
    void StepBlockB(const SystemRows& s, const PanelPlan& plan, int r, int rows, int t0, int t1) const;

private:
    // Group g holds g mr steps for each of its mr rows.
    static std::size_t GroupOffset(int g, int mr)
    {
        const std::size_t gs = static_cast<std::size_t>(g);
        return gs * (gs - 1) / 2 * static_cast<std::size_t>(mr * mr);
    }

    PackedDivisors below_;           // the rows below the pivots, by block
    PackedDivisors groups_;          // the pivot rows, by group
    std::vector<double> bQuotients_; // b(t) / d, at t - plan.start
};

} // namespace tarvex
