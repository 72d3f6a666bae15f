#include "core/update_schedule.h"

#include "core/packed_divisors.h"

#include <algorithm>

namespace tarvex {

namespace {

int Ceiling(int a, int b) { return (a + b - 1) / b; }

} // namespace

UpdateItems UpdateItems::Number(RightHandSide rhs, int groups, int pivotPieces, int blocks, long lookaheadChunks)
{
    UpdateItems items{};
    items.firstGroup = rhs == RightHandSide::kUpdate ? 1 : 0;
    items.firstPiece = items.firstGroup + std::max(groups - 1, 0);
    items.firstBlock = items.firstPiece + pivotPieces;
    items.prepared = items.firstBlock + blocks;
    items.flagged = items.prepared + lookaheadChunks;
    return items;
}

UpdateSchedule UpdateSchedule::For(const UpdateRegion& region, const EliminationBlocking& blocking, int tileRows,
                                   int threads, RightHandSide rhs, KernelTiming timing, int lookaheadEnd)
{
    const int columns = region.k1 - region.k0;
    UpdateSchedule s{};
    s.region = region;
    s.steps = region.t1 - region.t0;
    s.groups = Ceiling(s.steps, tileRows);
    s.blocks = Ceiling(region.n - region.t1, kBlockRows);
    s.blocksPerChunk = blocking.rowChunk / kBlockRows;
    s.columnChunk = ColumnChunkFor(blocking.columnChunk, columns, Ceiling(s.blocks, s.blocksPerChunk), threads);
    s.columnChunks = Ceiling(columns, s.columnChunk);
    // Two tail tasks per thread, where there are blocks enough, so that
    // threads wait less for the last ones.
    s.tailBlocks = threads > 1 && s.blocksPerChunk > 1
                       ? std::min((2 * threads + s.columnChunks - 1) / s.columnChunks, s.blocks / 2)
                       : 0;
    s.headBlocks = s.blocks - s.tailBlocks;
    s.headChunks = Ceiling(s.headBlocks, s.blocksPerChunk);
    s.rowChunks = s.headChunks + s.tailBlocks;
    s.fullRowChunks = s.tailBlocks > 0 ? s.headBlocks / s.blocksPerChunk : std::max(s.rowChunks - 1, 0);
    s.run = timing == KernelTiming::kTrial ? kBlockRows : tileRows;
    // The pivot rows take their steps one after the other, so their columns
    // go in pieces narrower than the chunks below: one unit each, not a few
    // units that one thread takes through every step while the rest wait.
    s.pivotColumns = s.columnChunk % kColumnUnit == 0 ? kColumnUnit : s.columnChunk;
    s.pivotPieces = Ceiling(columns, s.pivotColumns);
    s.intoUnits = s.pivotColumns == kColumnUnit && region.k0 == region.t1 && region.k1 == region.n;
    s.updates = static_cast<long>(s.rowChunks) * s.columnChunks;
    // The look-ahead waits for the chunks over the next panel's pivot rows
    // (the first rows and columns of this update). It comes in the loop's
    // order after the last of them, so that it waits only for work already
    // handed out, and a turn of the threads later, so that it seldom waits
    // at all.
    s.lookaheadItem = -1;
    if (lookaheadEnd > region.t1) {
        s.lookaheadRowChunks = s.RowChunkOf(std::min((lookaheadEnd - 1 - region.t1) / kBlockRows, s.blocks - 1)) + 1;
        s.lookaheadColumnChunks = std::min(s.columnChunks, Ceiling(lookaheadEnd - region.k0, s.columnChunk));
        const long lastNeeded = static_cast<long>(s.lookaheadRowChunks - 1) * s.columnChunks + s.lookaheadColumnChunks;
        s.lookaheadItem = std::min(lastNeeded + threads - 1, s.updates);
    }
    s.items = UpdateItems::Number(rhs, s.groups, s.pivotPieces, s.blocks,
                                  static_cast<long>(s.lookaheadRowChunks) * s.lookaheadColumnChunks);
    return s;
}

EliminationBlocking UpdateSchedule::Sanitised(EliminationBlocking b, int tileColumns)
{
    b.panel = std::max(b.panel, 1);
    b.base = std::max(b.base, 1);
    b.rowChunk = std::max(b.rowChunk / kBlockRows, 1) * kBlockRows;
    b.columnChunk = std::max(b.columnChunk / tileColumns, 1) * tileColumns;
    b.workPerThread = std::max(b.workPerThread, 1L);
    return b;
}

// Each count at its largest: steps at most a panel (groups at least one row
// high), at most n columns (pieces at least one column wide), rows below
// the first pivot; the look-ahead's chunks over at most a panel of rows (a
// row chunk holds a block at least, and RowChunkOf(b) <= b) and a panel of
// columns right of it (a column chunk is a whole number of tiles wide).
long UpdateSchedule::Capacity(int n, const EliminationBlocking& blocking, int tileColumns)
{
    const int panel = blocking.panel;
    const long lookaheadChunks = static_cast<long>((panel - 1) / kBlockRows + 1) * Ceiling(panel, tileColumns);
    return UpdateItems::Number(RightHandSide::kUpdate, panel, n, Ceiling(n - 1, kBlockRows), lookaheadChunks).flagged;
}

long UpdateSchedule::TimedChunks() const { return static_cast<long>(fullRowChunks) * std::max(columnChunks - 1, 0); }

} // namespace tarvex
