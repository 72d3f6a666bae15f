// Factoring a panel, both ways: without exchanges, where no pivot of the
// panel is zero (the pivot rows alone, then each block of rows below sweeps
// the panel by itself), and the general way that finds the exchanges
// (recursive halves down to columns factored one pivot at a time).
#include "core/eliminator.h"
#include "core/thread_pool.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace tarvex {

// Factors the panel's pivot rows [i0, i1) in the panel columns, row after
// row, each taking the steps of the rows above it, on a copy: if one of them
// meets a zero pivot (an exchange is needed) the copy is dropped and false
// returned, with a unchanged. The quotients of the panel columns are left in
// `quotients`, laid out as PanelQuotient lays them out for a panel starting
// at i0.
bool Eliminator::FactorPivotRows(int i0, int i1, double* quotients)
{
    const auto q = [&](int t, int k) { // step i0 + t, column i0 + k
        return quotients + static_cast<std::size_t>(t) * panelStride_ + static_cast<std::size_t>(k);
    };
    const int w = i1 - i0;
    double* block = pivotBlock_.get();
    for (int t = 0; t < w; ++t)
        std::copy(Row(i0 + t) + i0, Row(i0 + t) + i1, block + t * w);
    for (int t = 0; t < w; ++t) {
        double* row = block + t * w;
        for (int s = 0; s < t; ++s) {
            const double e = row[s];
            if (e != 0.0)
                k_->rowStep(row + s + 1, q(s, s + 1), e, w - s - 1);
        }
        if (row[t] == 0.0)
            return false;
        k_->rowQuotients(q(t, t + 1), row + t + 1, row[t], w - t - 1);
        std::fill(q(t, w), q(t, 0) + panelStride_, 0.0);
    }
    for (int t = 0; t < w; ++t)
        std::copy(block + t * w, block + (t + 1) * w, Row(i0 + t) + i0);
    return true;
}

// Takes one block of rows below a panel without exchanges through the
// panel's steps in the panel columns, tile by tile from the left: a tile
// first takes the steps of the columns left of it (their divisors are final
// and packed by then), then the steps of its own columns (SweepTriangle),
// whose divisors it packs. Leaves the block packed for the update of the
// columns right of the panel.
void Eliminator::SweepBlock(int block, int i0, int i1, int run)
{
    const int steps = i1 - i0;
    const int r = i1 + block * kBlockRows;
    const SweptRows b{r,
                      std::min(kBlockRows, n_ - r),
                      static_cast<std::size_t>(block) * static_cast<std::size_t>(steps) * kBlockRows,
                      static_cast<std::size_t>(block) * kBlockRows,
                      steps,
                      run};
    below_.ClearClasses(b.classRow, kBlockRows);
    for (int c = i0; c < i1; c += nr_) {
        const int end = std::min(c + nr_, i1);
        if (c > i0)
            SweepTiles(b, i0, c, c, end);
        SweepTriangle(b, c, end);
    }
}

// Columns [c, end) of the block's rows through steps [s0, s1), whose
// divisors are packed, by tiles; at most one tile wide.
void Eliminator::SweepTiles(const SweptRows& b, int s0, int s1, int c, int end)
{
    for (int o = 0; o < b.rows; o += mr_) {
        const std::size_t at = b.offset + PackedDivisors::EntryOf(b.steps, b.run, s0 - panelStart_, o);
        const TileSteps t{Row(b.r + o) + c,     n_,
                          PanelQuotient(s0, c), static_cast<long>(panelStride_),
                          below_.E(at),         below_.Y(at),
                          below_.Kind(at),      b.run,
                          s1 - s0};
        RunTile(*k_, t, std::min(mr_, b.rows - o), end - c, below_.ClassOf(b.classRow + static_cast<std::size_t>(o), mr_),
                true);
    }
}

// Columns [lo, hi) of the block's rows through their own steps [lo, hi),
// each packing its divisors once its column is final. Within a column a
// step changes only the columns right of it; a triangle wider than
// kMaxColumnSteps columns (as wide as the widest tile) is taken in halves:
// the left half's columns, then the right half's through the left half's
// steps in tiles, then the right half's own. The sweep hands it one tile's
// width at a time, so it is worked whole, on a copy with the block's rows
// side by side, column after column: each column takes the steps of the
// columns left of it, which are final by then, a vector of rows at a time
// and with the vectors in registers through all the steps (columnSteps);
// then it is final itself, and its reciprocals and divisors are packed for
// the columns right of it and for the tiles. A step whose divisors are all
// fast (or zero) takes its quotients from the reciprocals, as in the tiles;
// the others divide.
void Eliminator::SweepTriangle(const SweptRows& b, int lo, int hi)
{
    if (hi - lo > kMaxColumnSteps) {
        const int mid = lo + (hi - lo) / 2;
        SweepTriangle(b, lo, mid);
        SweepTiles(b, lo, mid, mid, hi);
        SweepTriangle(b, mid, hi);
        return;
    }
    // [k - lo][m]: row m's element in column k, and the reciprocal of it
    // once the column is final.
    double columns[kMaxColumnSteps][kBlockRows];
    double reciprocals[kMaxColumnSteps][kBlockRows];
    for (int m = 0; m < b.rows; ++m) {
        const double* row = Row(b.r + m);
        for (int k = lo; k < hi; ++k)
            columns[k - lo][m] = row[k];
    }
    std::uint32_t exactSteps = 0; // bit k - lo: a divisor of step k is neither fast nor zero
    for (int k = lo; k < hi; ++k) {
        double* column = columns[k - lo];
        if (k > lo)
            k_->columnSteps(column, columns[0], reciprocals[0], kBlockRows, PanelQuotient(lo, k),
                            static_cast<long>(panelStride_), k - lo, exactSteps, b.rows);
        if (!k_->reciprocals(reciprocals[k - lo], column, b.rows))
            exactSteps |= std::uint32_t{1} << (k - lo);
        below_.PackStep(column, reciprocals[k - lo], b.rows, kBlockRows, b.run, b.steps, k - panelStart_, b.offset,
                        b.classRow);
    }
    for (int m = 0; m < b.rows; ++m) {
        double* row = Row(b.r + m);
        for (int k = lo; k < hi; ++k)
            row[k] = columns[k - lo][m];
    }
}

// Factors the panel columns [t0, t1) on rows [t0, n): on entry they have
// taken every step before t0. Recursive halves keep most of the work in the
// tile kernels.
void Eliminator::FactorPanel(int t0, int t1)
{
    if (t1 - t0 <= blocking_.base) {
        if (pivoting_ == Pivoting::kPartial)
            FactorBaseBySize(t0, t1);
        else
            FactorBase(t0, t1);
        return;
    }
    const int tm = t0 + (t1 - t0) / 2;
    FactorPanel(t0, tm);
    UpdateColumns(t0, tm, tm, t1, RightHandSide::kLeave, PanelColumns::kFactored, KernelTiming::kChosenSet);
    FactorPanel(tm, t1);
}

// Factors columns [t0, t1) one pivot at a time. The pivot rows are finished
// in order on this thread; a row that the search for an exchange looks at is
// brought up to the current step on the way, and progress_ remembers how far
// each row has got. The rows below the block then take their remaining steps
// in parallel.
void Eliminator::FactorBase(int t0, int t1)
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
            // Both rows have taken the steps before t. Earlier panel columns
            // carry their divisors; later columns get the exchange from
            // UpdateColumns.
            if (pivotRow != t)
                std::swap_ranges(Row(t) + panelStart_, Row(t) + t1, Row(pivotRow) + panelStart_);
        }
        Exchange(t) = pivotRow;
        k_->rowQuotients(Quotients(t) + t + 1, Row(t) + t + 1, At(t, t), t1 - t - 1);
    }
    // Divisions: a few times the cost of an update each.
    const int threads = ThreadsFor(4L * (n_ - t1) * (t1 - t0) * (t1 - t0) / 2);
    ParallelFor(n_ - t1, threads, 16, [&](long i) { CatchUp(t1 + static_cast<int>(i), t1, t1); });
}

// Takes row j through steps [progress_[j], t) in columns up to end.
void Eliminator::CatchUp(int j, int t, int end)
{
    double* row = Row(j);
    for (int s = progress_[static_cast<std::size_t>(j)]; s < t; ++s) {
        const double e = row[s];
        if (e != 0.0)
            k_->rowStep(row + s + 1, Quotients(s) + s + 1, e, end - s - 1);
    }
    progress_[static_cast<std::size_t>(j)] = t;
}

// Factors columns [t0, t1) one pivot at a time, each step's pivot row
// chosen by size: the search reads the pivot column of every row below, so
// the columns are copied side by side first (a row's base columns one
// after the other, the rows one after the other), where the search and
// each row's steps read them in order instead of one matrix row apart.
// At step t every row below takes step t - 1 in the columns right of it
// and offers its element in column t; the largest times its row's scale
// wins, the lowest of equal ones (LargestCandidate). Each row takes each
// step once and in order, as in the plain method.
void Eliminator::FactorBaseBySize(int t0, int t1)
{
    const int w = t1 - t0;
    const std::size_t stride = BaseStride(w);
    double* const packed = baseColumns_.get();
    double* const quotients = baseQuotients_.get();
    const auto packedRow = [&](int j) { return packed + static_cast<std::size_t>(j - t0) * stride; };
    const auto quotientsOf = [&](int t) { return quotients + static_cast<std::size_t>(t - t0) * stride; };
    for (int j = t0; j < n_; ++j)
        std::copy(Row(j) + t0, Row(j) + t1, packedRow(j));
    std::fill(quotients, quotients + static_cast<std::size_t>(w) * stride, 0.0);
    for (int t = t0; t < t1; ++t) {
        // Rows t .. n - 1 through step t - 1, then the choice. The steps run
        // whole vectors on into the padding (nobody reads it).
        const int count = static_cast<int>(RoundedUp(static_cast<std::size_t>(t1 - t)));
        if (t > t0)
            for (int j = t; j < n_; ++j) {
                double* row = packedRow(j);
                const double e = row[t - 1 - t0];
                if (e != 0.0)
                    k_->rowStep(row + (t - t0), quotientsOf(t - 1) + (t - t0), e, count);
            }
        // Apart from the steps, which call a kernel, so that the largest
        // stays in registers.
        DivisorScale* divided = dividedScales_.data();
        const DivisorScale* scales = scales_.data();
        const double* column = packedRow(t) + (t - t0);
        int best = t;
        PivotSize largest = CandidateSize(column[0], scales[t], divided[t]);
        for (int j = t + 1; j < n_; ++j) {
            column += stride;
            const std::size_t i = static_cast<std::size_t>(j);
            const PivotSize size = CandidateSize(*column, scales[i], divided[i]);
            if (size > largest) {
                largest = size;
                best = j;
            }
        }
        TakeScales(t, best);
        if (best != t) {
            std::swap_ranges(packedRow(t), packedRow(t) + w, packedRow(best));
            std::swap_ranges(Row(t) + panelStart_, Row(t) + t0, Row(best) + panelStart_);
        }
        Exchange(t) = best;
        const double* pivot = packedRow(t);
        k_->rowQuotients(quotientsOf(t) + (t - t0) + 1, pivot + (t - t0) + 1, pivot[t - t0], t1 - t - 1);
    }
    for (int j = t0; j < n_; ++j)
        std::copy(packedRow(j), packedRow(j) + w, Row(j) + t0);
}

// Step t's choice made (row best to position t): each row below takes on
// its divisor of the step in its scale (the same product as its size); the
// pivot row's stays as it was, as in the plain method.
void Eliminator::TakeScales(int t, int best)
{
    if (best != t) {
        dividedScales_[static_cast<std::size_t>(best)] = dividedScales_[static_cast<std::size_t>(t)];
        scales_[static_cast<std::size_t>(t)] = scales_[static_cast<std::size_t>(best)];
    }
    std::copy(dividedScales_.begin() + t + 1, dividedScales_.end(), scales_.begin() + t + 1);
}

} // namespace tarvex
