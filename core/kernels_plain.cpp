// The plain kernel set: the tile update as it is defined, element by element
// with true division. It is the portable path and the yardstick for the
// vector kernels.
#include "core/block_sizes_plain.h"
#include "core/elimination_kernels.h"
#include "core/row_kernels.h"

namespace tarvex {

namespace {

using plain::kTileColumns;
using plain::kTileRows;

void ExactTile(const TileSteps& t)
{
    for (int s = 0; s < t.steps; ++s) {
        const double* p = t.p + s * t.ldp;
        for (int m = 0; m < kTileRows; ++m) {
            const int i = s * kTileRows + m;
            if (t.kind[i] == kStepSkip)
                continue;
            double* row = t.a + m * t.lda;
            const double e = t.e[i];
            for (int c = 0; c < kTileColumns; ++c)
                row[c] = row[c] / e - p[c];
        }
    }
}

const EliminationKernels kPlain{
    "plain", kTileRows, kTileColumns, plain::kBlocking, nullptr, ExactTile, RowStep, RowQuotients,
};

} // namespace

const EliminationKernels& PlainKernels() { return kPlain; }

} // namespace tarvex
