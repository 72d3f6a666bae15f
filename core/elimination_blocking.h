// Block sizes of the blocked elimination. Each kernel set carries defaults for
// its machine (core/block_sizes_*.h); tests pass small ones so that small
// orders cross many block boundaries. No size changes any result.
#pragma once

namespace tarvex {

struct EliminationBlocking {
    int panel;        // pivots per panel: the trailing matrix is updated once per panel
    int base;         // panel columns factored one pivot at a time, row by row
    int rowChunk;     // trailing rows per task; a multiple of the tile rows
    int columnChunk;  // trailing columns per task; a multiple of the tile columns
    // Element updates a thread must get before a region takes one more: a
    // thread costs tens of microseconds to wake and wait for on a busy or
    // virtual machine. Tests set 1 to put every region on every thread.
    long workPerThread;
};

} // namespace tarvex
