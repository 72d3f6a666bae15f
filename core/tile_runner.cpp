#include "core/tile_runner.h"

#include "core/thread_pool.h"

#include <algorithm>

namespace tarvex {

TileRunner::TileRunner(int tileRows, int tileColumns, int steps, int threads)
    : perThread_(static_cast<std::size_t>(tileRows + steps) * static_cast<std::size_t>(tileColumns)),
      scratch_(NewLineArray(perThread_ * static_cast<std::size_t>(threads)))
{
}

double* TileRunner::Scratch() { return scratch_.get() + perThread_ * static_cast<std::size_t>(CurrentWorker()); }

void TileRunner::RunPartial(const EliminationKernels& k, const TileSteps& t, int rows, int columns, std::uint8_t cls,
                            TileQuotients quotients)
{
    const int mr = k.tileRows;
    const int nr = k.tileColumns;
    double* tile = Scratch();
    double* p = tile + mr * nr;
    for (int m = 0; m < mr; ++m) {
        const double* source = t.a + std::min(m, rows - 1) * t.lda;
        std::copy(source, source + columns, tile + m * nr);
        std::fill(tile + m * nr + columns, tile + (m + 1) * nr, source[columns - 1]);
    }
    TileSteps padded = t;
    padded.a = tile;
    padded.lda = nr;
    if (quotients == TileQuotients::kRealColumns) {
        for (int s = 0; s < t.steps; ++s)
            for (int c = 0; c < nr; ++c)
                p[s * nr + c] = t.p[s * t.ldp + QuotientOffset(t.lds, t.phase, std::min(c, columns - 1))];
        padded.p = p;
        padded.ldp = nr;
        padded.lds = kStripColumns;
        padded.phase = 0;
    }
    Apply(k, padded, cls);
    for (int m = 0; m < rows; ++m)
        std::copy(tile + m * nr, tile + m * nr + columns, t.a + m * t.lda);
}

} // namespace tarvex
