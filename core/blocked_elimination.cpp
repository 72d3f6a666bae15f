#include "core/blocked_elimination.h"

#include "core/quotient_range.h"
#include "core/thread_pool.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tarvex {

namespace {

// How a block of packed rows may be taken through its steps.
enum BlockClass : std::uint8_t {
    kBlockFast = 0,          // every divisor in the fast range
    kBlockFastWithSkips = 1, // ... or zero
    kBlockExact = 2,         // some divisor needs true division
};


// The state of one elimination. Notation as in the method: pivot index t,
// pivot d = a(t, t), row j below it with divisor e = a(j, t).
//
// A panel covers the pivots [panelStart_, panelEnd). Factoring it leaves in
// each panel column t, below the diagonal, the divisor e that the row now
// at that position had at step t (row exchanges inside the panel move whole
// panel rows, divisors with them), and records the exchanges in exchange_.
// Every other column c is brought through the panel's steps afterwards:
// first the exchanges in order, then each row at position r takes the steps
// t < r with its own divisors. That is exactly what the plain method does to
// c, because a step changes a row only through that row's own divisor and
// the pivot row's quotients, and an exchange at step t swaps two rows that
// have both taken the steps before t.
class Eliminator {
public:
    Eliminator(Matrix& a, Vector& b, const EliminationKernels& kernels, const EliminationBlocking& blocking)
        : k_(kernels),
          mr_(kernels.tileRows),
          nr_(kernels.tileColumns),
          blocking_(Sanitised(blocking, kernels)),
          a_(a.m_data),
          b_(b.m_data),
          n_(a.m_rows),
          threads_(MaxThreads())
    {
        const std::size_t panel = static_cast<std::size_t>(blocking_.panel);
        const std::size_t packedRows = static_cast<std::size_t>(n_ + 2 * mr_) * panel;
        exchange_.resize(panel);
        quotients_.resize(panel * static_cast<std::size_t>(n_));
        bQuotients_.resize(panel);
        progress_.resize(static_cast<std::size_t>(n_));
        packedE_.resize(packedRows);
        packedY_.resize(packedRows);
        packedKind_.resize(packedRows);
        blockClass_.resize(static_cast<std::size_t>(n_ / mr_ + 2));
        const std::size_t groups = panel / static_cast<std::size_t>(mr_) + 1;
        const std::size_t groupEntries = groups * groups * static_cast<std::size_t>(mr_ * mr_);
        groupE_.resize(groupEntries);
        groupY_.resize(groupEntries);
        groupKind_.resize(groupEntries);
        groupClass_.resize(groups);
        pivotBlock_.resize(panel * panel);
        scratchPerThread_ = static_cast<std::size_t>(mr_ + blocking_.panel) * static_cast<std::size_t>(nr_);
        scratch_.resize(scratchPerThread_ * static_cast<std::size_t>(threads_));
    }

    void Run(bool clearLower, EliminationTrace* trace)
    {
        if (trace != nullptr)
            trace->exchangedWith.assign(static_cast<std::size_t>(n_ - 1), 0);
        for (int i0 = 0; i0 < n_ - 1; i0 += blocking_.panel) {
            const int i1 = std::min(i0 + blocking_.panel, n_ - 1); // the last pivot is n - 2
            panelStart_ = i0;
            // Most panels have no zero pivot: their pivot rows are factored
            // alone, and each block of rows below then sweeps the panel by
            // itself. A panel with a zero pivot takes the general way, which
            // finds its exchanges.
            const bool swept = FactorPivotRows(i0, i1);
            if (!swept)
                FactorPanel(i0, i1);
            UpdateColumns(i0, i1, i1, n_, true, swept);
            if (clearLower)
                ClearBelowDiagonal(i0, i1);
            else
                MoveEarlierDivisors(i0, i1);
            if (trace != nullptr) {
                for (int t = i0; t < i1; ++t)
                    trace->exchangedWith[static_cast<std::size_t>(t)] = Exchange(t);
                if (trace->progress)
                    trace->progress(WorkDone(i1));
            }
        }
    }

private:
    // The share of the elimination's updates done once the pivots before i
    // are through: step t updates about (n - t)^2 elements.
    double WorkDone(int i) const
    {
        if (i >= n_ - 1)
            return 1.0;
        const double left = static_cast<double>(n_ - i) / static_cast<double>(n_);
        return 1.0 - left * left * left;
    }

    static EliminationBlocking Sanitised(EliminationBlocking b, const EliminationKernels& k)
    {
        b.panel = std::max(b.panel, 1);
        b.base = std::max(b.base, 1);
        b.rowChunk = std::max(b.rowChunk / k.tileRows, 1) * k.tileRows;
        b.columnChunk = std::max(b.columnChunk / k.tileColumns, 1) * k.tileColumns;
        b.workPerThread = std::max(b.workPerThread, 1L);
        return b;
    }

    // Threads for a region of `work` element updates.
    int ThreadsFor(long work) const
    {
        return static_cast<int>(std::clamp<long>(work / blocking_.workPerThread, 1, threads_));
    }

    double* Row(int r) const { return a_ + static_cast<std::size_t>(r) * static_cast<std::size_t>(n_); }
    double& At(int r, int c) const { return Row(r)[c]; }
    // Quotients a(t, k) / d of pivot row t, indexed by column k.
    double* Quotients(int t)
    {
        return quotients_.data() + static_cast<std::size_t>(t - panelStart_) * static_cast<std::size_t>(n_);
    }
    int& Exchange(int t) { return exchange_[static_cast<std::size_t>(t - panelStart_)]; }
    double* Scratch() { return scratch_.data() + scratchPerThread_ * static_cast<std::size_t>(CurrentWorker()); }

    // Factors the panel's pivot rows [i0, i1) in the panel columns, row after
    // row, each taking the steps of the rows above it, on a copy: if one of
    // them meets a zero pivot (an exchange is needed) the copy is dropped and
    // false returned, with a unchanged. The quotients of the panel columns
    // are left in quotients_.
    bool FactorPivotRows(int i0, int i1)
    {
        const int w = i1 - i0;
        double* block = pivotBlock_.data();
        for (int t = 0; t < w; ++t)
            std::copy(Row(i0 + t) + i0, Row(i0 + t) + i1, block + t * w);
        for (int t = 0; t < w; ++t) {
            double* row = block + t * w;
            for (int s = 0; s < t; ++s) {
                const double e = row[s];
                if (e != 0.0)
                    k_.rowStep(row + s + 1, Quotients(i0 + s) + i0 + s + 1, e, w - s - 1);
            }
            if (row[t] == 0.0)
                return false;
            k_.rowQuotients(Quotients(i0 + t) + i0 + t + 1, row + t + 1, row[t], w - t - 1);
        }
        for (int t = 0; t < w; ++t) {
            std::copy(block + t * w, block + (t + 1) * w, Row(i0 + t) + i0);
            Exchange(i0 + t) = i0 + t;
        }
        return true;
    }

    // Takes one block of rows below a panel without exchanges through the
    // panel's steps in the panel columns, tile by tile from the left: a tile
    // first takes the steps of the columns left of it (their divisors are
    // final and packed by then), then the steps of its own columns, one after
    // the other, whose divisors it packs. Leaves the block packed for the
    // update of the columns right of the panel.
    void SweepBlock(int block, int i0, int i1)
    {
        const int steps = i1 - i0;
        const int r = i1 + block * mr_;
        const int rows = std::min(mr_, n_ - r);
        const std::size_t offset = static_cast<std::size_t>(block) * static_cast<std::size_t>(steps) * mr_;
        double* e = packedE_.data() + offset;
        double* y = packedY_.data() + offset;
        std::uint8_t* kind = packedKind_.data() + offset;
        std::uint8_t cls = kBlockFast;
        for (int c = i0; c < i1; c += nr_) {
            const int end = std::min(c + nr_, i1);
            if (c > i0) {
                const TileSteps t{Row(r) + c, n_, Quotients(i0) + c, n_, e, y, kind, c - i0};
                RunTile(t, rows, end - c, cls);
            }
            for (int s = c; s < end; ++s) {
                for (int m = 0; m < mr_; ++m) {
                    const int i = (s - i0) * mr_ + m;
                    cls = std::max(cls, Pack(At(r + std::min(m, rows - 1), s), e[i], y[i], kind[i]));
                }
                for (int m = 0; m < rows; ++m) {
                    double* row = Row(r + m);
                    if (row[s] != 0.0)
                        k_.rowStep(row + s + 1, Quotients(s) + s + 1, row[s], end - s - 1);
                }
            }
        }
        blockClass_[static_cast<std::size_t>(block)] = cls;
    }

    // Factors the panel columns [t0, t1) on rows [t0, n): on entry they have
    // taken every step before t0. Recursive halves keep most of the work in
    // the tile kernels.
    void FactorPanel(int t0, int t1)
    {
        if (t1 - t0 <= blocking_.base) {
            FactorBase(t0, t1);
            return;
        }
        const int tm = t0 + (t1 - t0) / 2;
        FactorPanel(t0, tm);
        UpdateColumns(t0, tm, tm, t1, false, false);
        FactorPanel(tm, t1);
    }

    // Factors columns [t0, t1) one pivot at a time. The pivot rows are
    // finished in order on this thread; a row that the search for an
    // exchange looks at is brought up to the current step on the way, and
    // progress_ remembers how far each row has got. The rows below the
    // block then take their remaining steps in parallel.
    void FactorBase(int t0, int t1)
    {
        std::fill(progress_.begin() + t0, progress_.end(), t0);
        for (int t = t0; t < t1; ++t) {
            CatchUp(t, t, t1);
            int pivotRow = t;
            if (At(t, t) == 0.0) {
                for (int j = t + 1; j < n_; ++j) {
                    CatchUp(j, t, t1);
                    if (At(j, t) != 0.0) {
                        pivotRow = j;
                        break;
                    }
                }
                // Both rows have taken the steps before t. Earlier panel
                // columns carry their divisors; later columns get the
                // exchange from UpdateColumns.
                if (pivotRow != t)
                    std::swap_ranges(Row(t) + panelStart_, Row(t) + t1, Row(pivotRow) + panelStart_);
            }
            Exchange(t) = pivotRow;
            k_.rowQuotients(Quotients(t) + t + 1, Row(t) + t + 1, At(t, t), t1 - t - 1);
        }
        // Divisions: a few times the cost of an update each.
        const int threads = ThreadsFor(4L * (n_ - t1) * (t1 - t0) * (t1 - t0) / 2);
        ParallelFor(n_ - t1, threads, 16, [&](long i) { CatchUp(t1 + static_cast<int>(i), t1, t1); });
    }

    // Takes row j through steps [progress_[j], t) in columns up to end.
    void CatchUp(int j, int t, int end)
    {
        double* row = Row(j);
        for (int s = progress_[static_cast<std::size_t>(j)]; s < t; ++s) {
            const double e = row[s];
            if (e != 0.0)
                k_.rowStep(row + s + 1, Quotients(s) + s + 1, e, end - s - 1);
        }
        progress_[static_cast<std::size_t>(j)] = t;
    }

    // One packed divisor; returns the class it gives its block.
    static std::uint8_t Pack(double v, double& e, double& y, std::uint8_t& kind)
    {
        if (v == 0.0) {
            kind = kStepSkip;
            e = 1.0;
            y = 1.0;
            return kBlockFastWithSkips;
        }
        e = v;
        if (IsFastDivisor(v)) {
            kind = kStepFast;
            y = 1.0 / v;
            return kBlockFast;
        }
        kind = kStepDivide;
        y = 1.0;
        return kBlockExact;
    }

    // Packs the divisors of `rows` rows from r, steps [s0, s0 + steps), as
    // one block of mr_ rows; rows past the real ones repeat the last, so
    // that padding never fails the fast kernel's range check.
    void PackBlock(int r, int rows, int s0, int steps, double* e, double* y, std::uint8_t* kind, std::uint8_t& cls)
    {
        cls = kBlockFast;
        for (int m = 0; m < mr_; ++m) {
            const double* row = Row(r + std::min(m, rows - 1)) + s0;
            for (int s = 0; s < steps; ++s) {
                const int i = s * mr_ + m;
                cls = std::max(cls, Pack(row[s], e[i], y[i], kind[i]));
            }
        }
    }

    void ApplyTile(const TileSteps& t, std::uint8_t cls)
    {
        if (cls != kBlockExact && k_.fastTile != nullptr && k_.fastTile(t, cls == kBlockFastWithSkips))
            return;
        k_.exactTile(t);
    }

    // A tile of `rows` x `columns` real elements; a partial one is worked in
    // scratch, padded by repeating its last row and column.
    void RunTile(TileSteps t, int rows, int columns, std::uint8_t cls)
    {
        if (rows == mr_ && columns == nr_) {
            ApplyTile(t, cls);
            return;
        }
        double* tile = Scratch();
        double* p = tile + mr_ * nr_;
        for (int m = 0; m < mr_; ++m)
            for (int c = 0; c < nr_; ++c)
                tile[m * nr_ + c] = t.a[std::min(m, rows - 1) * t.lda + std::min(c, columns - 1)];
        for (int s = 0; s < t.steps; ++s)
            for (int c = 0; c < nr_; ++c)
                p[s * nr_ + c] = t.p[s * t.ldp + std::min(c, columns - 1)];
        TileSteps padded = t;
        padded.a = tile;
        padded.lda = nr_;
        padded.p = p;
        padded.ldp = nr_;
        ApplyTile(padded, cls);
        for (int m = 0; m < rows; ++m)
            std::copy(tile + m * nr_, tile + m * nr_ + columns, t.a + m * t.lda);
    }

    // Brings columns [k0, k1) (and b, if withB) of rows [t0, n) through the
    // steps [t0, t1): the exchanges, then the pivot rows t0..t1-1 in order
    // (each becomes final and gives its quotients), then all rows below the
    // pivots, tile by tile. The panel columns [t0, t1) are factored already,
    // or, with sweep, only their pivot rows (FactorPivotRows), and the rows
    // below sweep them here first. Two parallel loops.
    void UpdateColumns(int t0, int t1, int k0, int k1, bool withB, bool sweep)
    {
        const int steps = t1 - t0;
        if (withB)
            UpdateB(t0, t1);

        const int groups = (steps + mr_ - 1) / mr_;
        const int below = n_ - t1;
        const int blocks = (below + mr_ - 1) / mr_;
        const int tiles = (k1 - k0 + nr_ - 1) / nr_;
        const int columnChunks = (k1 - k0 + blocking_.columnChunk - 1) / blocking_.columnChunk;
        const int tilesPerChunk = blocking_.columnChunk / nr_;
        const int blocksPerChunk = blocking_.rowChunk / mr_;
        const int rowChunks = (blocks + blocksPerChunk - 1) / blocksPerChunk;
        const std::size_t blockSize = static_cast<std::size_t>(steps) * static_cast<std::size_t>(mr_);
        const int threads = ThreadsFor(static_cast<long>(n_ - t0) * (k1 - k0) * steps);

        // The pivot rows of group g (rows t0 + g mr .. ) first take the steps
        // before the group in tiles: their divisors, packed here.
        for (int g = 1; g < groups; ++g) {
            const int r = t0 + g * mr_;
            const std::size_t offset = GroupOffset(g);
            PackBlock(r, std::min(mr_, t1 - r), t0, g * mr_, groupE_.data() + offset, groupY_.data() + offset,
                      groupKind_.data() + offset, groupClass_[static_cast<std::size_t>(g)]);
        }

// Each chunk of columns: the exchanges, then the pivot rows; and
        // meanwhile the rows below: their divisors, and b. The two kinds of
        // work touch different elements and share one loop.
        ParallelFor(columnChunks + blocks, threads, 1, [&](long item) {
            if (item < columnChunks) {
                const int c0 = k0 + static_cast<int>(item) * blocking_.columnChunk;
                const int c1 = std::min(c0 + blocking_.columnChunk, k1);
                ExchangeAndFinishPivotRows(t0, t1, c0, c1);
                return;
            }
            const int block = static_cast<int>(item) - columnChunks;
            const int r = t1 + block * mr_;
            if (sweep) {
                SweepBlock(block, t0, t1);
            } else {
                const std::size_t offset = static_cast<std::size_t>(block) * blockSize;
                PackBlock(r, std::min(mr_, n_ - r), t0, steps, packedE_.data() + offset, packedY_.data() + offset,
                          packedKind_.data() + offset, blockClass_[static_cast<std::size_t>(block)]);
            }
            if (withB)
                for (int j = r; j < std::min(r + mr_, n_); ++j)
                    StepB(j, t0, t1);
        });

        // The rows below, tile by tile, each tile through all steps.
        ParallelFor(static_cast<long>(rowChunks) * columnChunks, threads, 1, [&](long item) {
            const int rowChunk = static_cast<int>(item / columnChunks);
            const int columnChunk = static_cast<int>(item % columnChunks);
            const int firstTile = columnChunk * tilesPerChunk;
            const int lastTile = std::min(firstTile + tilesPerChunk, tiles);
            const int firstBlock = rowChunk * blocksPerChunk;
            const int lastBlock = std::min(firstBlock + blocksPerChunk, blocks);
            for (int block = firstBlock; block < lastBlock; ++block) {
                const int r = t1 + block * mr_;
                const std::size_t offset = static_cast<std::size_t>(block) * blockSize;
                for (int tile = firstTile; tile < lastTile; ++tile) {
                    const int c = k0 + tile * nr_;
                    const TileSteps t{Row(r) + c,
                                      n_,
                                      Quotients(t0) + c,
                                      n_,
                                      packedE_.data() + offset,
                                      packedY_.data() + offset,
                                      packedKind_.data() + offset,
                                      steps};
                    RunTile(t, std::min(mr_, n_ - r), std::min(nr_, k1 - c), blockClass_[static_cast<std::size_t>(block)]);
                }
            }
        });
    }

    // Group g holds g mr_ steps for each of its mr_ rows.
    std::size_t GroupOffset(int g) const
    {
        const std::size_t gs = static_cast<std::size_t>(g);
        return gs * (gs - 1) / 2 * static_cast<std::size_t>(mr_ * mr_);
    }

    void ExchangeAndFinishPivotRows(int t0, int t1, int c0, int c1)
    {
        for (int t = t0; t < t1; ++t) {
            const int j = Exchange(t);
            if (j != t)
                std::swap_ranges(Row(t) + c0, Row(t) + c1, Row(j) + c0);
        }
        const int groups = (t1 - t0 + mr_ - 1) / mr_;
        for (int g = 0; g < groups; ++g) {
            const int r0 = t0 + g * mr_;
            const int r1 = std::min(r0 + mr_, t1);
            if (g > 0) {
                const std::size_t offset = GroupOffset(g);
                for (int c = c0; c < c1; c += nr_) {
                    const TileSteps t{Row(r0) + c,           n_,
                                      Quotients(t0) + c,     n_,
                                      groupE_.data() + offset, groupY_.data() + offset,
                                      groupKind_.data() + offset, g * mr_};
                    RunTile(t, r1 - r0, std::min(nr_, c1 - c), groupClass_[static_cast<std::size_t>(g)]);
                }
            }
            // Inside the group: each row becomes final in turn and is used
            // at once by the group's rows below it.
            for (int r = r0; r < r1; ++r) {
                k_.rowQuotients(Quotients(r) + c0, Row(r) + c0, At(r, r), c1 - c0);
                for (int j = r + 1; j < r1; ++j) {
                    const double e = At(j, r);
                    if (e != 0.0)
                        k_.rowStep(Row(j) + c0, Quotients(r) + c0, e, c1 - c0);
                }
            }
        }
    }

    // b through steps [t0, t1): the exchanges and the pivot elements here;
    // the rows below in StepB, next to the packing of their divisors.
    void UpdateB(int t0, int t1)
    {
        for (int t = t0; t < t1; ++t)
            std::swap(b_[t], b_[Exchange(t)]);
        for (int r = t0; r < t1; ++r) {
            StepB(r, t0, r);
            bQuotients_[static_cast<std::size_t>(r - panelStart_)] = b_[r] / At(r, r);
        }
    }

    void StepB(int j, int t0, int t1)
    {
        const double* row = Row(j);
        double v = b_[j];
        for (int s = t0; s < t1; ++s) {
            const double e = row[s];
            if (e != 0.0)
                v = v / e - bQuotients_[static_cast<std::size_t>(s - panelStart_)];
        }
        b_[j] = v;
    }

    // The panel's exchanges, applied to the divisors of the panels before it
    // (columns left of i0), so that each row keeps below the diagonal the
    // divisors it used itself, as if whole rows had been exchanged. Carrying
    // the steps to further right-hand sides reads them (core/right_hand_sides.h).
    void MoveEarlierDivisors(int i0, int i1)
    {
        for (int t = i0; t < i1; ++t)
            if (Exchange(t) != t)
                std::swap_ranges(Row(t), Row(t) + i0, Row(Exchange(t)));
    }

    void ClearBelowDiagonal(int i0, int i1)
    {
        const int threads = ThreadsFor(static_cast<long>(n_ - i0) * (i1 - i0) / 4);
        ParallelFor(n_ - i0 - 1, threads, 64, [&](long i) {
            const int j = i0 + 1 + static_cast<int>(i);
            std::fill(Row(j) + i0, Row(j) + std::min(j, i1), 0.0);
        });
    }

    const EliminationKernels& k_;
    const int mr_;
    const int nr_;
    const EliminationBlocking blocking_;
    double* const a_;
    double* const b_;
    const int n_;
    const int threads_; // at most

    int panelStart_ = 0;
    std::vector<int> exchange_;       // row exchanged with pivot row t at step t (t itself: none)
    std::vector<double> quotients_;   // a(t, k) / d for the panel's pivots, n per pivot
    std::vector<double> bQuotients_;  // b(t) / d
    std::vector<int> progress_;       // FactorBase: steps each row has taken
    std::vector<double> packedE_;     // divisors of the rows below the pivots, blocks of mr_ rows
    std::vector<double> packedY_;
    std::vector<std::uint8_t> packedKind_;
    std::vector<std::uint8_t> blockClass_;
    std::vector<double> groupE_;      // divisors of the pivot rows, by group
    std::vector<double> groupY_;
    std::vector<std::uint8_t> groupKind_;
    std::vector<std::uint8_t> groupClass_;
    std::vector<double> pivotBlock_;  // FactorPivotRows' copy of the pivot rows
    std::size_t scratchPerThread_ = 0;
    std::vector<double> scratch_;     // partial tiles
};

} // namespace

void BlockedForwardEliminate(Matrix& a, Vector& b, const EliminationKernels& kernels,
                             const EliminationBlocking& blocking, bool clearLower,
                             EliminationTrace* trace)
{
    if (a.m_rows < 2) {
        if (trace != nullptr) {
            trace->exchangedWith.clear();
            if (trace->progress)
                trace->progress(1.0);
        }
        return;
    }
    Eliminator eliminator(a, b, kernels, blocking);
    eliminator.Run(clearLower, trace);
}

} // namespace tarvex
