#include "core/elimination_blocking.h"

#include <algorithm>

#include <unistd.h>

namespace tarvex {

namespace {

// Every tile width of the kernel sets divides this, so that chunks hold
// whole tiles whichever set runs.
constexpr int kColumnUnit = 96;

} // namespace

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
