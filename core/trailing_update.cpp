// The trailing update: columns right of a panel (and b) brought through the
// panel's steps. The loops hand out chunks of rows and columns to threads;
// inside a chunk each block of rows is taken through the steps tile by tile
// by the micro-kernels. During a kernel trial, the first full chunks of the
// update go to the candidates in turn, timed.
#include "core/eliminator.h"
#include "core/thread_pool.h"
#include "core/update_schedule.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <time.h>

namespace tarvex {

namespace {

// Processor time of the calling thread: a trial's slice that the system
// set aside for another process meanwhile is timed for the work it did,
// not for the wait.
double ThreadSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

} // namespace

// Brings columns [k0, k1) (and b, with RightHandSide::kUpdate) of rows
// [t0, n) through the steps [t0, t1): the exchanges, then the pivot rows
// t0..t1-1 in order (each becomes final and gives its quotients), then all
// rows below the pivots, tile by tile. The panel columns [t0, t1) are
// factored already, or, with PanelColumns::kSweptByBlocks, only their pivot
// rows (FactorPivotRows), and the rows below sweep them here first. One
// parallel loop. With ahead, the same loop factors the next panel's pivot
// rows [t1, ahead->end) once their tiles are done.
void Eliminator::UpdateColumns(int t0, int t1, int k0, int k1, RightHandSide rhs, PanelColumns panel,
                               KernelTiming timing, Lookahead* ahead)
{
    const int threads = ThreadsFor(static_cast<long>(n_ - t0) * (k1 - k0) * (t1 - t0));
    const UpdateSchedule s = UpdateSchedule::For(UpdateRegion{n_, t0, t1, k0, k1}, blocking_, mr_, threads, rhs, timing,
                                                 ahead != nullptr ? ahead->end : 0);
    const UpdateItems& items = s.items;
    const bool withB = rhs == RightHandSide::kUpdate;
    const bool trial = timing == KernelTiming::kTrial;
    const std::size_t blockSize = static_cast<std::size_t>(s.steps) * kBlockRows;

    // The serial parts are items of their own that later ones wait for:
    // done before the loop, they would keep every thread waiting for one.
    // The pivot rows of group g (rows t0 + g mr .. ) first take the steps
    // before the group in tiles: their divisors, packed by the items that
    // the pieces wait for.
    const auto packGroup = [&](int g) {
        const int r = t0 + g * mr_;
        groups_.Pack(Row(r) + t0, n_, std::min(mr_, t1 - r), mr_, mr_, g * mr_, GroupOffset(g),
                     static_cast<std::size_t>(g * mr_));
    };

    // Each unit of columns: the exchanges, then the pivot rows; and
    // meanwhile the rows below: their divisors, and b. The two kinds of work
    // touch different elements and go side by side.
    const auto prepare = [&](long item) {
        if (item < items.firstGroup) {
            UpdateB(t0, t1);
            return;
        }
        if (item < items.firstPiece) {
            packGroup(static_cast<int>(item - items.firstGroup) + 1);
            return;
        }
        if (item < items.firstBlock) {
            const int c0 = k0 + static_cast<int>(item - items.firstPiece) * s.pivotColumns;
            const int c1 = std::min(c0 + s.pivotColumns, k1);
            if (!ready_.Await(items.firstGroup, items.firstPiece))
                return; // a preparing item threw: the loop ends with its exception
            if (s.intoUnits) {
                ExchangeAndFinishPivotRows(t0, t1, c0, c1, PackedQuotients(t0, t1, k0, c0), kStripColumns,
                                           static_cast<long>(s.steps) * kStripColumns);
                PadUnit(t0, t1, k0, c1);
            } else {
                ExchangeAndFinishPivotRows(t0, t1, c0, c1, Quotients(t0) + c0, n_, kStripColumns);
                PackQuotients(t0, t1, k0, c0, c1, k1);
            }
            return;
        }
        const int block = static_cast<int>(item - items.firstBlock);
        const int r = t1 + block * kBlockRows;
        if (panel == PanelColumns::kSweptByBlocks)
            SweepBlock(block, t0, t1, s.run);
        else
            below_.Pack(Row(r) + t0, n_, std::min(kBlockRows, n_ - r), kBlockRows, s.run, s.steps,
                        static_cast<std::size_t>(block) * blockSize, static_cast<std::size_t>(block) * kBlockRows);
        if (withB && ready_.Await(0, items.firstGroup))
            StepBlockB(r, std::min(kBlockRows, n_ - r), t0, t1);
    };

    // Then the rows below, chunk by chunk, in the same loop: a chunk starts
    // once the pieces of its columns and the blocks of its rows are done.
    ready_.Reset(items.flagged);
    const auto update = [&](long item) {
        const int rowChunk = static_cast<int>(item / s.columnChunks);
        const int columnChunk = static_cast<int>(item % s.columnChunks);
        const int c0 = k0 + columnChunk * s.columnChunk;
        const int c1 = std::min(c0 + s.columnChunk, k1);
        const int firstBlock = s.FirstBlockOf(rowChunk);
        const int lastBlock = s.FirstBlockOf(rowChunk + 1);
        if (!ready_.Await(s.PieceOf(c0), s.PieceOf(c1 - 1) + 1) ||
            !ready_.Await(items.firstBlock + firstBlock, items.firstBlock + lastBlock))
            return; // a preparing item threw: the loop ends with its exception
        const int candidate = trial ? TrialCandidate(rowChunk, columnChunk, s.fullRowChunks, s.columnChunks) : -1;
        if (candidate < 0) {
            UpdateTiles(*k_, firstBlock, lastBlock, t0, t1, k0, c0, c1, s.run);
            return;
        }
        const double start = ThreadSeconds();
        UpdateTiles(trial_->Candidate(candidate), firstBlock, lastBlock, t0, t1, k0, c0, c1, s.run);
        const double seconds = ThreadSeconds() - start;
        trial_->Record(candidate, static_cast<double>(blocking_.rowChunk) * (c1 - c0) * s.steps, seconds);
    };
    const auto factorAhead = [&] {
        for (int rc = 0; rc < s.lookaheadRowChunks; ++rc)
            for (int cc = 0; cc < s.lookaheadColumnChunks; ++cc)
                if (!ready_.Await(s.LookaheadFlag(rc, cc), s.LookaheadFlag(rc, cc) + 1))
                    return;
        if (ready_.Failed())
            return; // the loop is ending with an exception
        ahead->swept = FactorPivotRows(t1, ahead->end, ahead->quotients);
        ahead->factored = true;
    };
    ParallelFor(s.LoopItems(), threads, 1, [&](long item) {
        if (item < items.prepared) {
            ready_.Run(item, [&] { prepare(item); });
            return;
        }
        long u = item - items.prepared;
        if (u == s.lookaheadItem) {
            factorAhead();
            return;
        }
        if (s.HasLookahead() && u > s.lookaheadItem)
            --u;
        const long flag = s.LookaheadFlag(static_cast<int>(u / s.columnChunks), static_cast<int>(u % s.columnChunks));
        if (flag >= 0)
            ready_.Run(flag, [&] { update(u); });
        else
            update(u);
    });
    if (trial)
        trialSlices_ += static_cast<int>(std::min<long>(s.TimedChunks(), TrialSlices() - trialSlices_));
}

int Eliminator::TrialSlices() const { return trial_->RoundSlices(); }

// The candidate that takes a chunk of the trailing update during a trial,
// or -1. Only full chunks (of blocking_.rowChunk rows and columnChunk
// columns) are timed, so that every candidate meets the same work; the
// first ones in the loop's order go to the round's candidates in turn
// (KernelTrial::SliceCandidate), and so run side by side, under the same
// load. A panel with fewer full chunks than the round wants leaves the rest
// to the next panels.
int Eliminator::TrialCandidate(int rowChunk, int columnChunk, int fullRowChunks, int columnChunks) const
{
    if (rowChunk >= fullRowChunks || columnChunk >= columnChunks - 1)
        return -1;
    const long slice = trialSlices_ + static_cast<long>(rowChunk) * (columnChunks - 1) + columnChunk;
    return slice < TrialSlices() ? trial_->SliceCandidate(static_cast<int>(slice)) : -1;
}

// Blocks [firstBlock, lastBlock) below the panel [t0, t1), columns [c0, c1)
// of the update that starts at column k0, by the tiles of kernel set k; the
// blocks' divisors lie in runs of `run` rows (k's tile height or the block).
void Eliminator::UpdateTiles(const EliminationKernels& k, int firstBlock, int lastBlock, int t0, int t1, int k0,
                             int c0, int c1, int run)
{
    const std::size_t blockSize = static_cast<std::size_t>(t1 - t0) * kBlockRows;
    for (int block = firstBlock; block < lastBlock; ++block) {
        const int r = t1 + block * kBlockRows;
        const int rows = std::min(kBlockRows, n_ - r);
        const std::size_t offset = static_cast<std::size_t>(block) * blockSize;
        const std::size_t classRow = static_cast<std::size_t>(block) * kBlockRows;
        for (int o = 0; o < rows; o += k.tileRows) {
            const std::uint8_t cls = below_.ClassOf(classRow + o, k.tileRows);
            const std::size_t at = offset + PackedDivisors::EntryOf(t1 - t0, run, 0, o);
            for (int c = c0; c < c1; c += k.tileColumns) {
                // Every tile width divides the unit: a tile lies in one unit
                // unless the chunks are of a width of the caller's own.
                const bool packed = (c - k0) % kColumnUnit + k.tileColumns <= kColumnUnit;
                const TileSteps t{Row(r + o) + c,
                                  n_,
                                  packed ? PackedQuotients(t0, t1, k0, c) : Quotients(t0) + c,
                                  packed ? kStripColumns : n_,
                                  below_.E(at),
                                  below_.Y(at),
                                  below_.Kind(at),
                                  run,
                                  t1 - t0,
                                  packed ? static_cast<long>(t1 - t0) * kStripColumns : kStripColumns,
                                  (c - k0) % kStripColumns};
                if (c + k.tileColumns < c1)
                    PrefetchTile(r + o, c + k.tileColumns, k.tileRows, k.tileColumns);
                else if (o + k.tileRows < rows)
                    PrefetchTile(r + o + k.tileRows, c0, k.tileRows, k.tileColumns);
                else if (block + 1 < lastBlock)
                    PrefetchTile(r + kBlockRows, c0, k.tileRows, k.tileColumns);
                RunTile(k, t, std::min(k.tileRows, rows - o), std::min(k.tileColumns, c1 - c), cls, packed);
            }
        }
    }
}

// Asks for the elements of the tile at (r, c) to come into cache while the
// tile before it is worked: a tile's rows lie a matrix row apart, most of
// them in memory since the last panel, and the kernel has nothing to do
// until they arrive.
void Eliminator::PrefetchTile(int r, int c, int rows, int columns) const
{
    constexpr std::uintptr_t kLine = 64;
    const int last = std::min(r + rows, n_);
    for (int j = r; j < last; ++j) {
        // Each cache line of the row's part once, from the one that holds
        // its first element.
        const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(Row(j) + c) & ~(kLine - 1);
        const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(Row(j) + std::min(c + columns, n_));
        for (std::uintptr_t line = first; line < end; line += kLine)
            __builtin_prefetch(reinterpret_cast<const void*>(line), 1, 3);
    }
}

// Copies the quotients of steps [t0, t1) at columns [c0, c1) of the update
// that starts at column k0 into units of kColumnUnit columns, and in each
// unit into strips of kStripColumns columns: a strip holds its columns'
// quotients step after step. A tile then reads each of its strips as one
// dense stream instead of a matrix row apart (a page or more at large orders,
// a new page and a new translation at every step), as BLIS packs its panels
// of B; and consecutive steps of a strip lie in consecutive cache lines,
// where a unit's rows, a whole number of lines apart, would put a tile's
// quotients of all steps into a few sets of the level-1 cache. The last
// unit, where it is narrower, goes on to its full width with the last
// column's quotients, so that the partial tiles at the matrix's edge read
// their quotients in place too.
void Eliminator::PackQuotients(int t0, int t1, int k0, int c0, int c1, int k1)
{
    for (int c = c0; c < c1;) {
        const int end = std::min(c1, k0 + ((c - k0) / kColumnUnit + 1) * kColumnUnit);
        for (int t = t0; t < t1; ++t)
            StoreInStrips(t0, t1, k0, t, c, Quotients(t) + c, end - c);
        if (end == k1)
            PadUnit(t0, t1, k0, end);
        c = end;
    }
}

// Puts the quotients of step t at columns [c, c + count) of one unit, from
// values, where PackedQuotients places them.
void Eliminator::StoreInStrips(int t0, int t1, int k0, int t, int c, const double* values, int count)
{
    while (count > 0) {
        const int width = std::min(count, kStripColumns - (c - k0) % kStripColumns);
        std::copy(values, values + width, PackedQuotients(t0, t1, k0, c) + (t - t0) * kStripColumns);
        values += width;
        c += width;
        count -= width;
    }
}

// Where the update's last column `end` falls inside a unit, the unit's
// columns from there on repeat the quotients of the column before.
void Eliminator::PadUnit(int t0, int t1, int k0, int end)
{
    const int width = (end - k0) % kColumnUnit;
    if (width == 0)
        return;
    const int unitEnd = end - width + kColumnUnit;
    for (int t = t0; t < t1; ++t) {
        const double last = PackedQuotients(t0, t1, k0, end - 1)[(t - t0) * kStripColumns];
        for (int c = end; c < unitEnd; ++c)
            PackedQuotients(t0, t1, k0, c)[(t - t0) * kStripColumns] = last;
    }
}

// Where PackQuotients puts the quotient of step t0 at column c: the step
// after it is kStripColumns further on.
double* Eliminator::PackedQuotients(int t0, int t1, int k0, int c)
{
    const std::size_t unit = static_cast<std::size_t>((c - k0) / kColumnUnit);
    const std::size_t steps = static_cast<std::size_t>(t1 - t0);
    return packedQuotients_.get() + unit * steps * kColumnUnit +
           static_cast<std::size_t>(QuotientOffset(static_cast<long>(steps) * kStripColumns, 0, (c - k0) % kColumnUnit));
}

// Group g holds g mr_ steps for each of its mr_ rows.
std::size_t Eliminator::GroupOffset(int g) const
{
    const std::size_t gs = static_cast<std::size_t>(g);
    return gs * (gs - 1) / 2 * static_cast<std::size_t>(mr_ * mr_);
}

// Columns [c0, c1) of the pivot rows [t0, t1): the exchanges, then each
// group of rows through the steps before it in tiles and its own row by
// row. The quotients of step t at column c0 + j go to
// q + (t - t0) ldq + QuotientOffset(lds, 0, j): side by side where lds is
// kStripColumns, or into the strips of one packed unit (c0 its first
// column, at most kColumnUnit columns).
void Eliminator::ExchangeAndFinishPivotRows(int t0, int t1, int c0, int c1, double* q, long ldq, long lds)
{
    const auto quotients = [&](int t, int j) { return q + static_cast<long>(t - t0) * ldq + QuotientOffset(lds, 0, j); };
    for (int t = t0; t < t1; ++t) {
        const int j = Exchange(t);
        if (j != t)
            std::swap_ranges(Row(t) + c0, Row(t) + c1, Row(j) + c0);
    }
    const bool inStrips = lds != kStripColumns;
    double row[kColumnUnit]; // a row's quotients side by side, where they go into strips
    const int groups = (t1 - t0 + mr_ - 1) / mr_;
    for (int g = 0; g < groups; ++g) {
        const int r0 = t0 + g * mr_;
        const int r1 = std::min(r0 + mr_, t1);
        if (g > 0) {
            const std::size_t offset = GroupOffset(g);
            const std::uint8_t cls = groups_.ClassOf(static_cast<std::size_t>(g * mr_), mr_);
            for (int c = c0; c < c1; c += nr_) {
                const TileSteps t{Row(r0) + c,       n_, quotients(t0, c - c0), ldq, groups_.E(offset),
                                  groups_.Y(offset), groups_.Kind(offset), mr_, g * mr_, lds,
                                  (c - c0) % kStripColumns};
                RunTile(*k_, t, r1 - r0, std::min(nr_, c1 - c), cls);
            }
        }
        // Inside the group: each row becomes final in turn and is used at
        // once by the group's rows below it.
        for (int r = r0; r < r1; ++r) {
            double* out = inStrips ? row : quotients(r, 0);
            k_->rowQuotients(out, Row(r) + c0, At(r, r), c1 - c0);
            for (int j = r + 1; j < r1; ++j) {
                const double e = At(j, r);
                if (e != 0.0)
                    k_->rowStep(Row(j) + c0, out, e, c1 - c0);
            }
            if (inStrips)
                for (int j = 0; j < c1 - c0; j += kStripColumns)
                    std::copy(row + j, row + std::min(j + kStripColumns, c1 - c0), quotients(r, j));
        }
    }
}

// b through steps [t0, t1): the exchanges and the pivot elements here; the
// rows below in StepBlockB, next to the packing of their divisors. Step by
// step over the pivot rows below the step, not row by row through all of its
// steps: each row still takes its steps in order, but the rows' divisions at
// one step are independent and keep the divider busy, where one row's chain
// of divisions would wait for each result.
void Eliminator::UpdateB(int t0, int t1)
{
    for (int t = t0; t < t1; ++t)
        std::swap(b_[t], b_[Exchange(t)]);
    for (int s = t0; s < t1; ++s) {
        const double q = b_[s] / At(s, s); // b(s) has taken every step before s
        bQuotients_[static_cast<std::size_t>(s - panelStart_)] = q;
        for (int r = s + 1; r < t1; ++r) {
            const double e = At(r, s);
            if (e != 0.0)
                b_[r] = b_[r] / e - q;
        }
    }
}

// Rows [r, r + rows) of b (at most a block's) through steps [t0, t1): each
// value becomes v / e - q where the row's element e of the step is not
// zero. The rows' chains of divisions are independent, and side by side
// they keep the divider busy instead of waiting for each result.
void Eliminator::StepBlockB(int r, int rows, int t0, int t1)
{
    double v[kBlockRows];
    const double* row[kBlockRows];
    for (int m = 0; m < rows; ++m) {
        v[m] = b_[r + m];
        row[m] = Row(r + m);
    }
    for (int s = t0; s < t1; ++s) {
        const double q = bQuotients_[static_cast<std::size_t>(s - panelStart_)];
        for (int m = 0; m < rows; ++m) {
            const double e = row[m][s];
            if (e != 0.0)
                v[m] = v[m] / e - q;
        }
    }
    for (int m = 0; m < rows; ++m)
        b_[r + m] = v[m];
}

void Eliminator::ApplyTile(const EliminationKernels& k, const TileSteps& t, std::uint8_t cls)
{
    if (cls != kDivisorsExact && k.fastTile != nullptr && k.fastTile(t, cls == kDivisorsFastWithSkips))
        return;
    k.exactTile(t);
}

// A tile of `rows` x `columns` real elements; a partial one is worked in
// scratch, padded by repeating its last row and column. Its quotients are
// copied along with it, but where wideQuotients says that every step has
// the tile's full width of them (what lies past the real columns only
// reaches elements that are not copied back).
void Eliminator::RunTile(const EliminationKernels& k, const TileSteps& t, int rows, int columns, std::uint8_t cls,
                         bool wideQuotients)
{
    const int mr = k.tileRows;
    const int nr = k.tileColumns;
    if (rows == mr && columns == nr) {
        ApplyTile(k, t, cls);
        return;
    }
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
    if (!wideQuotients) {
        for (int s = 0; s < t.steps; ++s)
            for (int c = 0; c < nr; ++c)
                p[s * nr + c] = t.p[s * t.ldp + QuotientOffset(t.lds, t.phase, std::min(c, columns - 1))];
        padded.p = p;
        padded.ldp = nr;
        padded.lds = kStripColumns;
        padded.phase = 0;
    }
    ApplyTile(k, padded, cls);
    for (int m = 0; m < rows; ++m)
        std::copy(tile + m * nr, tile + m * nr + columns, t.a + m * t.lda);
}

} // namespace tarvex
