#include "core/elimination_blocking.h"

#include <algorithm>

#include <unistd.h>

namespace tarvex {

int ColumnChunkFor(int chunk, int columns, int rowChunks, int threads)
{
    if (chunk <= kColumnUnit || chunk % kColumnUnit != 0)
        return chunk; // sizes of the caller's own
    const long wanted = 2L * threads;
    const long have = static_cast<long>(rowChunks) * ((columns + chunk - 1) / chunk);
    if (have >= wanted || rowChunks <= 0)
        return chunk;
    const long chunksAcross = (wanted + rowChunks - 1) / rowChunks;
    const long narrower = (columns + chunksAcross - 1) / chunksAcross;
    const long units = std::max((narrower + kColumnUnit - 1) / kColumnUnit, 1L);
    return static_cast<int>(std::min<long>(units * kColumnUnit, chunk));
}

long Level2CacheBytes()
{
    long bytes = -1;
#ifdef _SC_LEVEL2_CACHE_SIZE
    bytes = ::sysconf(_SC_LEVEL2_CACHE_SIZE);
#endif
    return bytes > 0 ? bytes : 512L << 10;
}

EliminationBlocking CachedBlocking()
{
    static const EliminationBlocking blocking = [] {
        // A panel of 128 steps keeps a tile in registers long enough that
        // loading and storing it costs little beside its updates.
        constexpr int kPanel = 128;
        const long perColumn = kPanel * static_cast<long>(sizeof(double));
        const long columns = Level2CacheBytes() / 2 / perColumn;
        // At most five units: wider tasks leave too few of them for all
        // threads at the orders where threads matter.
        const int chunk = static_cast<int>(std::clamp<long>(columns / kColumnUnit, 1, 5)) * kColumnUnit;
        return EliminationBlocking{kPanel, 16, 96, chunk, 1L << 18};
    }();
    return blocking;
}

} // namespace tarvex
