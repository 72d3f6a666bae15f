// The plain kernel set: the tile update as it is defined, element by element
// with true division. It is the portable path and the yardstick for the
// vector kernels.
#include "core/candidate_loops.h"
#include "core/kernel_shape.h"
#include "core/kernel_tables.h"
#include "core/quotient_range.h"

#include <cstdint>

namespace tarvex {

namespace {

constexpr int kTileRows = 4;
constexpr int kTileColumns = 8;

void ExactTile(const TileSteps& t)
{
    // A column's offset into a step's quotients does not change with the step, so it is worked out
    // once for the whole tile.
    long column[kTileColumns];
    for (int c = 0; c < kTileColumns; ++c)
        column[c] = QuotientOffset(t.lds, t.phase, c);
    for (int s = 0; s < t.steps; ++s) {
        const double* p = t.p + s * t.ldp;
        for (int m = 0; m < kTileRows; ++m) {
            const long i = s * t.ldk + m;
            // A skipped row keeps its elements; every other kind is divided here, so t.y is never
            // read.
            if (t.kind[i] == kStepSkip)
                continue;
            double* row = t.a + m * t.lda;
            const double e = t.e[i];
            // Each step works on the last one's result, so steps must run in order: 12 with e = 3,
            // p = 1 gives 3, then e = 2, p = 0.5 gives 1.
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

// The reciprocals and the exact-step mask go unnamed because every step divides.
void ColumnSteps(double* __restrict a, const double* __restrict e, const double*, long ld, const double* __restrict q,
                 long ldq, int steps, std::uint32_t, int count)
{
    // Rows do not depend on each other, so each runs through all its steps in a local before being
    // stored.
    for (int m = 0; m < count; ++m) {
        double v = a[m];
        for (int s = 0; s < steps; ++s) {
            const double d = e[s * ld + m];
            // Skips a divisor of either zero sign; a NaN passes and spreads.
            if (d != 0.0)
                v = v / d - q[s * ldq];
        }
        a[m] = v;
    }
}

bool Reciprocals(double* y, const double* e, int count)
{
    bool all = true;
    for (int m = 0; m < count; ++m) {
        const bool fast = IsFastDivisor(e[m]);
        y[m] = fast ? 1.0 / e[m] : 1.0;
        // A zero divisor does not spoil the result, as ColumnSteps skips it. The loop never stops
        // early, since every y[m] must be written.
        all = all && (fast || e[m] == 0.0);
    }
    return all;
}

using PlainShape = TileShape<InstructionSet::Plain, kTileRows, kTileColumns, 0>;

const EliminationKernels kPlainSets[] = {
    {PlainShape::Name(), InstructionSet::Plain, kTileRows, kTileColumns, 0, nullptr, ExactTile, RowStep, RowQuotients,
     ColumnSteps, Reciprocals, LargestCandidateOf},
};

} // namespace

std::span<const EliminationKernels> PlainKernelSets() { return kPlainSets; }

} // namespace tarvex
