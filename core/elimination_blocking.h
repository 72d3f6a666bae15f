// Block sizes of the blocked elimination, from the caches of the running
// processor (CachedBlocking); tests pass small ones so that small orders
// cross many block boundaries. No size changes any result.
#pragma once

namespace tarvex {

struct EliminationBlocking {
    int panel;        // pivots per panel: the trailing matrix is updated once per panel
    int base;         // panel columns factored one pivot at a time, row by row
    int rowChunk;     // trailing rows per task; rounded to a multiple of kBlockRows
    int columnChunk;  // trailing columns per task; a multiple of every tile width is best
    // Element updates a thread must get before a region takes one more: a
    // thread costs tens of microseconds to wake and wait for on a busy or
    // virtual machine. Tests set 1 to put every region on every thread.
    long workPerThread;
};

// Every tile width of the kernel sets divides this, so that chunks of a
// multiple of it hold whole tiles whichever set runs.
inline constexpr int kColumnUnit = 96;

// The column chunk for an update of `columns` columns in `rowChunks` row
// chunks on `threads` threads: `chunk`, or narrower (down to kColumnUnit)
// where that leaves fewer than two tasks per thread.
int ColumnChunkFor(int chunk, int columns, int rowChunks, int threads);

// Level-2 cache bytes per core as the system reports them (CPUID through
// sysconf), or 512 KiB where it reports none.
long Level2CacheBytes();

// The sizes for this processor: the quotients of one column chunk through
// a panel (panel x columnChunk doubles), which every tile of a task reads,
// take half the level-2 cache.
EliminationBlocking CachedBlocking();

} // namespace tarvex
