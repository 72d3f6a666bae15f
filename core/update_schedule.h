// How one trailing update of the blocked elimination is cut into the items
// of one parallel loop, and how the items are numbered: a value made from
// the update's inputs alone, which core/trailing_update.cpp runs. The room
// that the loop's waits need (ItemReadiness::Reserve) is made from the same
// numbering, so that the two cannot drift apart. Internal to the core.
//
// The loop's items, in the order the loop hands them out:
//   [0, firstGroup)           b of the pivot rows (one item, where the
//                             update takes b);
//   [firstGroup, firstPiece)  the packing of each group of pivot rows but
//                             the first (a group is one tile high);
//   [firstPiece, firstBlock)  the pieces of pivot-row columns: the
//                             exchanges, then the pivot rows in order;
//   [firstBlock, prepared)    the blocks of rows below: their divisors
//                             packed (or the panel swept), and their b;
//   then the chunks of the update, rowChunks x columnChunks of them in rows
//   of chunks, with the look-ahead among them (lookaheadItem). Later items
//   wait for the preparing ones; the look-ahead waits for the chunks over
//   the next panel's pivot rows, whose flags follow: [prepared, flagged).
#pragma once

#include "core/elimination_blocking.h"
#include "core/update_modes.h"

namespace tarvex {

// The update: rows [t0, n) and columns [k0, k1) through steps [t0, t1).
struct UpdateRegion {
    int n;
    int t0;
    int t1;
    int k0;
    int k1;
};

struct UpdateItems {
    long firstGroup;
    long firstPiece;
    long firstBlock;
    long prepared;
    long flagged;

    static UpdateItems Number(RightHandSide rhs, int groups, int pivotPieces, int blocks, long lookaheadChunks);
};

struct UpdateSchedule {
    // region as above, blocking sanitised (rowChunk a multiple of kBlockRows,
    // columnChunk of the tile width), tiles tileRows high, on `threads`
    // threads. lookaheadEnd: where this update factors the next panel's
    // pivot rows [t1, lookaheadEnd) ahead, else t1 or less.
    static UpdateSchedule For(const UpdateRegion& region, const EliminationBlocking& blocking, int tileRows,
                              int threads, RightHandSide rhs, KernelTiming timing, int lookaheadEnd);

    // The sizes as the schedule needs them: each at least 1, rowChunk a
    // multiple of kBlockRows, columnChunk a multiple of tileColumns.
    static EliminationBlocking Sanitised(EliminationBlocking b, int tileColumns);

    // The most flags an update may need in an elimination of order n with
    // these sanitised sizes, whose columnChunk is a multiple of tileColumns.
    static long Capacity(int n, const EliminationBlocking& blocking, int tileColumns);

    UpdateRegion region;
    int steps;
    int groups;         // of pivot rows, tileRows each
    int blocks;         // of rows below the pivots, kBlockRows each
    int blocksPerChunk; // blocks of a row chunk (but the tail's)
    int columnChunk;
    int columnChunks;
    // Row chunks of blocksPerChunk blocks, but the last tailBlocks blocks
    // one by one: the loop ends on tasks a fraction of a chunk long.
    int tailBlocks;
    int headBlocks;
    int headChunks;
    int rowChunks;
    int fullRowChunks; // those of blocksPerChunk blocks of real rows, which a trial may time
    // The blocks' divisors lie in runs of `run` rows: the tile height of the
    // set that takes them all, or the whole block while a trial's
    // candidates of other heights share them.
    int run;
    int pivotColumns; // of a piece of pivot-row columns
    int pivotPieces;
    // Pieces of one unit each, right of the panel up to the last column,
    // write their quotients straight into the packed units.
    bool intoUnits;
    long updates; // rowChunks x columnChunks
    int lookaheadRowChunks;
    int lookaheadColumnChunks;
    long lookaheadItem; // the look-ahead's place among the updates, -1: none
    UpdateItems items;

    bool HasLookahead() const { return lookaheadItem >= 0; }
    // Items of the whole loop.
    long LoopItems() const { return items.prepared + updates + (HasLookahead() ? 1 : 0); }
    int FirstBlockOf(int rowChunk) const
    {
        return rowChunk < headChunks ? rowChunk * blocksPerChunk : headBlocks + rowChunk - headChunks;
    }
    int RowChunkOf(int block) const
    {
        return block < headBlocks ? block / blocksPerChunk : headChunks + block - headBlocks;
    }
    // The item of the piece that holds column c.
    long PieceOf(int c) const { return items.firstPiece + (c - region.k0) / pivotColumns; }
    // The flag of chunk (rowChunk, columnChunk) where the look-ahead waits
    // for it, else -1.
    long LookaheadFlag(int rowChunk, int columnChunk_) const
    {
        return rowChunk < lookaheadRowChunks && columnChunk_ < lookaheadColumnChunks
                   ? items.prepared + static_cast<long>(rowChunk) * lookaheadColumnChunks + columnChunk_
                   : -1L;
    }
    // The chunks a trial may time in this update.
    long TimedChunks() const;
};

} // namespace tarvex
