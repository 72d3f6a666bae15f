// The plain kernel set: the tile update as it is defined, element by element
// with true division. It is the portable path and the yardstick for the
// vector kernels.
#include "core/kernel_tables.h"

namespace tarvex {

namespace {

constexpr int kTileRows = 4;
constexpr int kTileColumns = 8;

void ExactTile(const TileSteps& t)
{
    long column[kTileColumns];
    for (int c = 0; c < kTileColumns; ++c)
        column[c] = QuotientOffset(t.lds, t.phase, c);
    for (int s = 0; s < t.steps; ++s) {
        const double* p = t.p + s * t.ldp;
        for (int m = 0; m < kTileRows; ++m) {
            const long i = s * t.ldk + m;
            if (t.kind[i] == kStepSkip)
                continue;
            double* row = t.a + m * t.lda;
            const double e = t.e[i];
            for (int c = 0; c < kTileColumns; ++c)
                row[c] = row[c] / e - p[column[c]];
        }
    }
}

void RowStep(double* __restrict a, const double* __restrict p, double e, int count)
{
    for (int k = 0; k < count; ++k)
        a[k] = a[k] / e - p[k];
}

void RowQuotients(double* __restrict q, const double* __restrict a, double d, int count)
{
    for (int k = 0; k < count; ++k)
        q[k] = a[k] / d;
}

void ColumnStep(double* __restrict a, const double* __restrict e, const double*, double q, int count)
{
    for (int m = 0; m < count; ++m)
        if (e[m] != 0.0)
            a[m] = a[m] / e[m] - q;
}

const EliminationKernels kPlainSets[] = {
    {"plain-4x8", InstructionSet::Plain, kTileRows, kTileColumns, 0, nullptr, ExactTile, RowStep, RowQuotients,
     ColumnStep},
};

} // namespace

std::span<const EliminationKernels> PlainKernelSets() { return kPlainSets; }

} // namespace tarvex
