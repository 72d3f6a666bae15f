// One micro-kernel call of the blocked elimination: a tile of a kernel set
// taken through its steps, the fast kernel first where the tile's divisors
// allow it; a partial tile (at the matrix's or the panel's edge) padded to
// the full shape in scratch of the calling thread. Every stage that works
// in tiles calls it. Internal to the core.
#pragma once

#include "core/elimination_kernels.h"
#include "core/line_array.h"
#include "core/packed_divisors.h"
#include "core/system_rows.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tarvex {

// Where a partial tile's quotients lie: only for its real columns, or for
// the tile's full width at every step (packed units, the panel's own
// quotients), what lies past the real columns only reaching elements that
// are not copied back.
enum class TileQuotients {
    kRealColumns,
    kFullWidth,
};

class TileRunner {
public:
    // Scratch for tiles up to tileRows x tileColumns with up to `steps`
    // steps, on each of `threads` threads; throws std::bad_alloc.
    TileRunner(int tileRows, int tileColumns, int steps, int threads);

    // A tile of `rows` x `columns` real elements (at most k's tile) in the
    // DivisorClass cls. A partial one is worked in scratch, padded by
    // repeating its last row and column; its quotients are copied along
    // with it where they lie only for its real columns.
    void Run(const EliminationKernels& k, const TileSteps& t, int rows, int columns, std::uint8_t cls,
             TileQuotients quotients)
    {
        if (rows == k.tileRows && columns == k.tileColumns)
            Apply(k, t, cls);
        else
            RunPartial(k, t, rows, columns, cls, quotients);
    }

    // Asks for the elements of the tile at (r, c) to come into cache while
    // the tile before it is worked: a tile's rows lie a matrix row apart,
    // most of them in memory since the last panel, and the kernel has
    // nothing to do until they arrive.
    static void Prefetch(const SystemRows& s, int r, int c, int rows, int columns)
    {
        constexpr std::uintptr_t kLine = 64;
        const int last = std::min(r + rows, s.n);
        for (int j = r; j < last; ++j) {
            // Each cache line of the row's part once, from the one that
            // holds its first element.
            const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(s.Row(j) + c) & ~(kLine - 1);
            const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(s.Row(j) + std::min(c + columns, s.n));
            for (std::uintptr_t line = first; line < end; line += kLine)
                __builtin_prefetch(reinterpret_cast<const void*>(line), 1, 3);
        }
    }

private:
    static void Apply(const EliminationKernels& k, const TileSteps& t, std::uint8_t cls)
    {
        if (cls != kDivisorsExact && k.fastTile != nullptr && k.fastTile(t, cls == kDivisorsFastWithSkips))
            return;
        k.exactTile(t);
    }
    void RunPartial(const EliminationKernels& k, const TileSteps& t, int rows, int columns, std::uint8_t cls,
                    TileQuotients quotients);
    double* Scratch();

    std::size_t perThread_;
    LineArray scratch_;
};

} // namespace tarvex
