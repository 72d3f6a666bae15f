#include "core/tile_update.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace tarvex {

TileUpdate::TileUpdate(int n, int steps, int tileRows)
{
    const std::size_t panel = static_cast<std::size_t>(steps);
    const std::size_t rows = static_cast<std::size_t>(n + kBlockRows);
    below_.Reserve(rows * panel, rows);
    // Group g holds g mr steps of mr rows: below (panel + mr)^2 / 2 entries.
    const std::size_t groupRows = panel + static_cast<std::size_t>(tileRows);
    groups_.Reserve(groupRows * groupRows, groupRows);
    bQuotients_.resize(panel);
}

void TileUpdate::PackGroup(const SystemRows& s, const PanelPlan& plan, int t0, int t1, int g)
{
    const int mr = plan.tileRows;
    const int r = t0 + g * mr;
    groups_.Pack(s.Row(r) + t0, s.n, std::min(mr, t1 - r), mr, mr, g * mr, GroupOffset(g, mr),
                 static_cast<std::size_t>(g * mr));
}

void TileUpdate::PackBlock(const SystemRows& s, int t0, int t1, int block, int run)
{
    const int steps = t1 - t0;
    const int r = t1 + block * kBlockRows;
    below_.Pack(s.Row(r) + t0, s.n, std::min(kBlockRows, s.n - r), kBlockRows, run, steps,
                static_cast<std::size_t>(block) * static_cast<std::size_t>(steps) * kBlockRows,
                static_cast<std::size_t>(block) * kBlockRows);
}

void TileUpdate::FinishPivotRows(const SystemRows& s, const PanelPlan& plan, TileRunner& tiles, int t0, int t1, int c0,
                                 int c1, double* q, long ldq, long lds)
{
    const EliminationKernels& k = *plan.kernels;
    const int mr = plan.tileRows;
    const int nr = plan.tileColumns;
    const auto quotients = [&](int t, int j) {
        return q + static_cast<long>(t - t0) * ldq + QuotientOffset(lds, 0, j);
    };
    for (int t = t0; t < t1; ++t) {
        const int j = plan.Exchange(t);
        if (j != t)
            std::swap_ranges(s.Row(t) + c0, s.Row(t) + c1, s.Row(j) + c0);
    }
    const bool inStrips = lds != kStripColumns;
    double row[kColumnUnit]; // a row's quotients side by side, where they go into strips
    const int groups = (t1 - t0 + mr - 1) / mr;
    for (int g = 0; g < groups; ++g) {
        const int r0 = t0 + g * mr;
        const int r1 = std::min(r0 + mr, t1);
        if (g > 0) {
            const std::size_t offset = GroupOffset(g, mr);
            const std::uint8_t cls = groups_.ClassOf(static_cast<std::size_t>(g * mr), mr);
            for (int c = c0; c < c1; c += nr) {
                const TileSteps t{s.Row(r0) + c,
                                  s.n,
                                  quotients(t0, c - c0),
                                  ldq,
                                  groups_.E(offset),
                                  groups_.Y(offset),
                                  groups_.Kind(offset),
                                  mr,
                                  g * mr,
                                  lds,
                                  (c - c0) % kStripColumns};
                tiles.Run(k, t, r1 - r0, std::min(nr, c1 - c), cls, TileQuotients::kRealColumns);
            }
        }
        // Inside the group: each row becomes final in turn and is used at
        // once by the group's rows below it.
        for (int r = r0; r < r1; ++r) {
            double* out = inStrips ? row : quotients(r, 0);
            k.rowQuotients(out, s.Row(r) + c0, s.At(r, r), c1 - c0);
            for (int j = r + 1; j < r1; ++j) {
                const double e = s.At(j, r);
                if (e != 0.0)
                    k.rowStep(s.Row(j) + c0, out, e, c1 - c0);
            }
            if (inStrips)
                for (int j = 0; j < c1 - c0; j += kStripColumns)
                    std::copy(row + j, row + std::min(j + kStripColumns, c1 - c0), quotients(r, j));
        }
    }
}

void TileUpdate::UpdateBlocks(const EliminationKernels& k, const SystemRows& s, const PanelPlan& plan,
                              const QuotientPacking& packing, TileRunner& tiles, int firstBlock, int lastBlock, int t0,
                              int t1, int k0, int c0, int c1, int k1, int run) const
{
    const int steps = t1 - t0;
    const std::size_t blockSize = static_cast<std::size_t>(steps) * kBlockRows;
    for (int block = firstBlock; block < lastBlock; ++block) {
        const int r = t1 + block * kBlockRows;
        const int rows = std::min(kBlockRows, s.n - r);
        const std::size_t offset = static_cast<std::size_t>(block) * blockSize;
        const std::size_t classRow = static_cast<std::size_t>(block) * kBlockRows;
        for (int o = 0; o < rows; o += k.tileRows) {
            const std::uint8_t cls = below_.ClassOf(classRow + o, k.tileRows);
            const std::size_t at = offset + PackedDivisors::EntryOf(steps, run, 0, o);
            for (int c = c0; c < c1; c += k.tileColumns) {
                // Every tile width divides the unit: a tile lies in one unit
                // unless the chunks are of a width of the caller's own. A
                // tile reads its packed quotients at its full width, so a
                // partial one at the chunk's end may do so only at the
                // update's end, where the unit is padded: elsewhere the
                // columns past c1 are the next chunk's, which another thread
                // may be packing meanwhile (a set whose tiles are wider than
                // the chunk's multiple: a trial's candidate, or its choice).
                const bool packed =
                    (c - k0) % kColumnUnit + k.tileColumns <= kColumnUnit && (c + k.tileColumns <= c1 || c1 == k1);
                const TileSteps t{s.Row(r + o) + c,
                                  s.n,
                                  packed ? packing.At(steps, k0, c) : plan.Quotients(t0) + c,
                                  packed ? kStripColumns : s.n,
                                  below_.E(at),
                                  below_.Y(at),
                                  below_.Kind(at),
                                  run,
                                  steps,
                                  packed ? static_cast<long>(steps) * kStripColumns : kStripColumns,
                                  (c - k0) % kStripColumns};
                if (c + k.tileColumns < c1)
                    TileRunner::Prefetch(s, r + o, c + k.tileColumns, k.tileRows, k.tileColumns);
                else if (o + k.tileRows < rows)
                    TileRunner::Prefetch(s, r + o + k.tileRows, c0, k.tileRows, k.tileColumns);
                else if (block + 1 < lastBlock)
                    TileRunner::Prefetch(s, r + kBlockRows, c0, k.tileRows, k.tileColumns);
                tiles.Run(k, t, std::min(k.tileRows, rows - o), std::min(k.tileColumns, c1 - c), cls,
                          packed ? TileQuotients::kFullWidth : TileQuotients::kRealColumns);
            }
        }
    }
}

// Step by step over the pivot rows below the step, not row by row through
// all of its steps: each row still takes its steps in order, but the rows'
// divisions at one step are independent and keep the divider busy, where
// one row's chain of divisions would wait for each result.
void TileUpdate::UpdatePivotRowsB(const SystemRows& s, const PanelPlan& plan, int t0, int t1)
{
    for (int t = t0; t < t1; ++t)
        std::swap(s.b[t], s.b[plan.Exchange(t)]);
    for (int step = t0; step < t1; ++step) {
        const double q = s.b[step] / s.At(step, step); // b(step) has taken every step before it
        bQuotients_[static_cast<std::size_t>(step - plan.start)] = q;
        for (int r = step + 1; r < t1; ++r) {
            const double e = s.At(r, step);
            if (e != 0.0)
                s.b[r] = s.b[r] / e - q;
        }
    }
}

// Each value becomes v / e - q where the row's element e of the step is
// not zero. The rows' chains of divisions are independent, and side by
// side they keep the divider busy instead of waiting for each result.
void TileUpdate::StepBlockB(const SystemRows& s, const PanelPlan& plan, int r, int rows, int t0, int t1) const
{
    double v[kBlockRows];
    const double* row[kBlockRows];
    for (int m = 0; m < rows; ++m) {
        v[m] = s.b[r + m];
        row[m] = s.Row(r + m);
    }
    for (int step = t0; step < t1; ++step) {
        const double q = bQuotients_[static_cast<std::size_t>(step - plan.start)];
        for (int m = 0; m < rows; ++m) {
            const double e = row[m][step];
            if (e != 0.0)
                v[m] = v[m] / e - q;
        }
    }
    for (int m = 0; m < rows; ++m)
        s.b[r + m] = v[m];
}

} // namespace tarvex
