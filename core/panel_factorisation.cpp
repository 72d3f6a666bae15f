#include "core/panel_factorisation.h"

#include "core/thread_pool.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace tarvex {

PanelFactorisation::PanelFactorisation(int n, const EliminationBlocking& blocking, Pivoting pivoting,
                                       ThreadBudget threads)
    : pivoting_(pivoting), threads_(threads)
{
    const std::size_t panel = static_cast<std::size_t>(blocking.panel);
    pivotBlock_.reset(new double[panel * panel]);
    progress_.resize(static_cast<std::size_t>(n));
    if (pivoting_ == Pivoting::kPartial) {
        const std::size_t rows = static_cast<std::size_t>(n);
        scaleMantissas_.assign(rows, DivisorScale{}.mantissa);
        scaleExponents_.assign(rows, DivisorScale{}.exponent);
        dividedMantissas_.resize(rows);
        dividedExponents_.resize(rows);
        sizeMantissas_.resize(rows);
        sizeExponents_.resize(rows);
        partRows_ = std::max(blocking.rowChunk, 1);
        partLargest_.resize(rows / static_cast<std::size_t>(partRows_) + 2);
        columnStride_ = RoundedUp(rows);
        baseColumns_.reset(new double[static_cast<std::size_t>(blocking.base) * columnStride_]);
        baseReciprocals_.reset(new double[columnStride_]);
        baseQuotients_.reset(new double[static_cast<std::size_t>(blocking.base)]);
    }
}

bool PanelFactorisation::FactorPivotRows(const SystemRows& s, const EliminationKernels& k, int i0, int i1,
                                         double* quotients, std::size_t stride)
{
    const auto q = [&](int t, int c) { // step i0 + t, column i0 + c
        return quotients + static_cast<std::size_t>(t) * stride + static_cast<std::size_t>(c);
    };
    const int w = i1 - i0;
    double* block = pivotBlock_.get();
    for (int t = 0; t < w; ++t)
        std::copy(s.Row(i0 + t) + i0, s.Row(i0 + t) + i1, block + t * w);
    for (int t = 0; t < w; ++t) {
        double* row = block + t * w;
        for (int step = 0; step < t; ++step) {
            const double e = row[step];
            if (e != 0.0)
                k.rowStep(row + step + 1, q(step, step + 1), e, w - step - 1);
        }
        if (row[t] == 0.0)
            return false;
        k.rowQuotients(q(t, t + 1), row + t + 1, row[t], w - t - 1);
        std::fill(q(t, w), q(t, 0) + stride, 0.0);
    }
    for (int t = 0; t < w; ++t)
        std::copy(block + t * w, block + (t + 1) * w, s.Row(i0 + t) + i0);
    return true;
}

// Tile by tile from the left: a tile first takes the steps of the columns
// left of it (their divisors are final and packed by then), then the steps
// of its own columns (SweepTriangle), whose divisors it packs.
void PanelFactorisation::SweepBlock(const SystemRows& s, const PanelPlan& plan, PackedDivisors& below,
                                    TileRunner& tiles, int block, int run)
{
    const int i0 = plan.start;
    const int i1 = plan.end;
    const int steps = i1 - i0;
    const int r = i1 + block * kBlockRows;
    const SweptRows b{s,
                      plan,
                      below,
                      tiles,
                      r,
                      std::min(kBlockRows, s.n - r),
                      static_cast<std::size_t>(block) * static_cast<std::size_t>(steps) * kBlockRows,
                      static_cast<std::size_t>(block) * kBlockRows,
                      steps,
                      run};
    below.ClearClasses(b.classRow, kBlockRows);
    for (int c = i0; c < i1; c += plan.tileColumns) {
        const int end = std::min(c + plan.tileColumns, i1);
        if (c > i0)
            SweepTiles(b, i0, c, c, end);
        SweepTriangle(b, c, end);
    }
}

// Columns [c, end) of the block's rows through steps [s0, s1), whose
// divisors are packed, by tiles; at most one tile wide.
void PanelFactorisation::SweepTiles(const SweptRows& b, int s0, int s1, int c, int end)
{
    const int mr = b.plan.tileRows;
    for (int o = 0; o < b.rows; o += mr) {
        const std::size_t at = b.offset + PackedDivisors::EntryOf(b.steps, b.run, s0 - b.plan.start, o);
        const TileSteps t{b.s.Row(b.r + o) + c,
                          b.s.n,
                          b.plan.PanelQuotient(s0, c),
                          static_cast<long>(b.plan.panelStride),
                          b.below.E(at),
                          b.below.Y(at),
                          b.below.Kind(at),
                          b.run,
                          s1 - s0};
        b.tiles.Run(*b.plan.kernels, t, std::min(mr, b.rows - o), end - c,
                    b.below.ClassOf(b.classRow + static_cast<std::size_t>(o), mr), TileQuotients::kFullWidth);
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
void PanelFactorisation::SweepTriangle(const SweptRows& b, int lo, int hi)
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
        const double* row = b.s.Row(b.r + m);
        for (int k = lo; k < hi; ++k)
            columns[k - lo][m] = row[k];
    }
    std::uint32_t exactSteps = 0; // bit k - lo: a divisor of step k is neither fast nor zero
    for (int k = lo; k < hi; ++k) {
        double* column = columns[k - lo];
        if (k > lo)
            b.plan.kernels->columnSteps(column, columns[0], reciprocals[0], kBlockRows, b.plan.PanelQuotient(lo, k),
                                        static_cast<long>(b.plan.panelStride), k - lo, exactSteps, b.rows);
        if (!b.plan.kernels->reciprocals(reciprocals[k - lo], column, b.rows))
            exactSteps |= std::uint32_t{1} << (k - lo);
        b.below.PackStep(column, reciprocals[k - lo], b.rows, kBlockRows, b.run, b.steps, k - b.plan.start, b.offset,
                         b.classRow);
    }
    for (int m = 0; m < b.rows; ++m) {
        double* row = b.s.Row(b.r + m);
        for (int k = lo; k < hi; ++k)
            row[k] = columns[k - lo][m];
    }
}

void PanelFactorisation::FactorColumns(const SystemRows& s, const PanelPlan& plan, int t0, int t1, LentThreads* lent)
{
    if (pivoting_ == Pivoting::kPartial)
        FactorBaseBySize(s, plan, t0, t1, lent);
    else
        FactorBase(s, plan, t0, t1);
}

// Factors columns [t0, t1) one pivot at a time. The pivot rows are finished
// in order on this thread; a row that the search for an exchange looks at is
// brought up to the current step on the way, and progress_ remembers how far
// each row has got. The rows below the block then take their remaining steps
// in parallel.
void PanelFactorisation::FactorBase(const SystemRows& s, const PanelPlan& plan, int t0, int t1)
{
    std::fill(progress_.begin() + t0, progress_.end(), t0);
    for (int t = t0; t < t1; ++t) {
        CatchUp(s, plan, t, t, t1);
        int pivotRow = t;
        if (s.At(t, t) == 0.0) {
            for (int j = t + 1; j < s.n; ++j) {
                CatchUp(s, plan, j, t, t1);
                if (s.At(j, t) != 0.0) {
                    pivotRow = j;
                    break;
                }
            }
            // Both rows have taken the steps before t. Earlier panel columns
            // carry their divisors; later columns get the exchange from
            // the trailing update.
            if (pivotRow != t)
                std::swap_ranges(s.Row(t) + plan.start, s.Row(t) + t1, s.Row(pivotRow) + plan.start);
        }
        plan.Exchange(t) = pivotRow;
        plan.kernels->rowQuotients(plan.Quotients(t) + t + 1, s.Row(t) + t + 1, s.At(t, t), t1 - t - 1);
    }
    // Divisions: a few times the cost of an update each.
    const int threads = threads_.For(4L * (s.n - t1) * (t1 - t0) * (t1 - t0) / 2);
    ParallelFor(s.n - t1, threads, 16, [&](long i) { CatchUp(s, plan, t1 + static_cast<int>(i), t1, t1); });
}

// Takes row j through steps [progress_[j], t) in columns up to end.
void PanelFactorisation::CatchUp(const SystemRows& s, const PanelPlan& plan, int j, int t, int end)
{
    double* row = s.Row(j);
    for (int step = progress_[static_cast<std::size_t>(j)]; step < t; ++step) {
        const double e = row[step];
        if (e != 0.0)
            plan.kernels->rowStep(row + step + 1, plan.Quotients(step) + step + 1, e, end - step - 1);
    }
    progress_[static_cast<std::size_t>(j)] = t;
}

// Factors columns [t0, t1) one pivot at a time, each step's pivot row
// chosen by size. The search reads the pivot column of every row below, so
// the columns are copied first, each column's rows side by side, where the
// search and the steps take a column a vector of rows at a time. Step t:
// every row from t on offers its element in column t, the largest times
// its row's scale wins, the lowest of equal ones (largestCandidate); the
// winner moves to position t, and the rows below take step t in the
// columns right of it, column after column, with the reciprocals of their
// divisors where those give the quotients exactly (columnSteps), and offer
// their element of the next column at once, while it is at hand. Each row
// takes each step once and in order, as in the plain method.
//
// With lent threads, the rows are taken in parts side by side:
// each part finds its own first largest, and the parts' are compared in
// their order, which is the choice of one pass over all rows.
void PanelFactorisation::FactorBaseBySize(const SystemRows& s, const PanelPlan& plan, int t0, int t1, LentThreads* lent)
{
    const int w = t1 - t0;
    const std::size_t ld = columnStride_;
    const EliminationKernels& k = *plan.kernels;
    double* const columns = baseColumns_.get();
    double* const reciprocals = baseReciprocals_.get();
    double* const quotients = baseQuotients_.get(); // of the current pivot row, by column less t0
    const auto at = [&](int c, int j) {             // column t0 + c, row position j
        return columns + static_cast<std::size_t>(c) * ld + static_cast<std::size_t>(j - t0);
    };
    // About one part for each thread, none smaller than a row chunk.
    const int rows = s.n - t0;
    const int partRows = lent != nullptr
                             ? std::max(partRows_, static_cast<int>(RoundedUp(static_cast<std::size_t>(
                                                       (rows + threads_.threads - 1) / std::max(threads_.threads, 1)))))
                             : rows;
    // work(part, j0, j1) for the parts of rows [from, n), each part on
    // whichever thread takes it.
    const auto inParts = [&](int from, auto&& work) {
        const int first = (from - t0) / partRows;
        const int parts = (s.n - t0 + partRows - 1) / partRows - first;
        const auto part = [&](long i) {
            const int p = first + static_cast<int>(i);
            work(p, std::max(from, t0 + p * partRows), std::min(s.n, t0 + (p + 1) * partRows));
        };
        if (lent != nullptr && parts > 1) {
            lent->Run(parts, part);
            return;
        }
        for (int i = 0; i < parts; ++i)
            part(i);
    };
    // Rows [j0, j1) offer their elements of column t0 + c: the part's first
    // largest.
    const auto offer = [&](int p, int c, int j0, int j1) {
        partLargest_[static_cast<std::size_t>(p)] = j0 + LargestCandidate(k, j0, j1, at(c, j0));
    };
    inParts(t0, [&](int p, int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            const double* row = s.Row(j) + t0;
            for (int c = 0; c < w; ++c)
                *at(c, j) = row[c];
        }
        offer(p, 0, j0, j1);
    });
    for (int t = t0; t < t1; ++t) {
        const int kt = t - t0;
        const int firstPart = (t - t0) / partRows;
        const int lastPart = (s.n - 1 - t0) / partRows;
        int best = partLargest_[static_cast<std::size_t>(firstPart)];
        for (int p = firstPart + 1; p <= lastPart; ++p)
            if (Larger(partLargest_[static_cast<std::size_t>(p)], best))
                best = partLargest_[static_cast<std::size_t>(p)];
        // The pivot row's scale stays as it was, as in the plain method;
        // the rows below take on their divisors of the step (the same
        // product as their sizes) as they take the step.
        const std::size_t i = static_cast<std::size_t>(t);
        if (best != t) {
            const std::size_t b = static_cast<std::size_t>(best);
            dividedMantissas_[b] = dividedMantissas_[i];
            dividedExponents_[b] = dividedExponents_[i];
            scaleMantissas_[i] = scaleMantissas_[b];
            scaleExponents_[i] = scaleExponents_[b];
            for (int c = 0; c < w; ++c)
                std::swap(*at(c, t), *at(c, best));
            std::swap_ranges(s.Row(t) + plan.start, s.Row(t) + t0, s.Row(best) + plan.start);
        }
        plan.Exchange(t) = best;
        const double d = *at(kt, t);
        for (int c = kt + 1; c < w; ++c)
            quotients[c] = *at(c, t) / d;
        inParts(t + 1, [&](int p, int j0, int j1) {
            const std::size_t from = static_cast<std::size_t>(j0);
            const std::size_t to = static_cast<std::size_t>(j1);
            std::copy(dividedMantissas_.begin() + from, dividedMantissas_.begin() + to, scaleMantissas_.begin() + from);
            std::copy(dividedExponents_.begin() + from, dividedExponents_.begin() + to, scaleExponents_.begin() + from);
            if (kt + 1 == w)
                return;
            const int count = j1 - j0;
            const double* divisors = at(kt, j0);
            double* y = reciprocals + (j0 - t0);
            const std::uint32_t exact = k.reciprocals(y, divisors, count) ? 0u : 1u;
            for (int c = kt + 1; c < w; ++c)
                k.columnSteps(at(c, j0), divisors, y, 0, quotients + c, 0, 1, exact, count);
            offer(p, kt + 1, j0, j1);
        });
    }
    inParts(t0, [&](int, int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            double* row = s.Row(j) + t0;
            for (int c = 0; c < w; ++c)
                row[c] = *at(c, j);
        }
    });
}

// Rows [j0, j1) offer their elements of the pivot column, column[0 ..
// j1 - j0): the position of the first largest less j0, with each row's
// size and divided scale left at its position.
int PanelFactorisation::LargestCandidate(const EliminationKernels& k, int j0, int j1, const double* column)
{
    const std::size_t i = static_cast<std::size_t>(j0);
    const CandidateRows rows{column,
                             scaleMantissas_.data() + i,
                             scaleExponents_.data() + i,
                             sizeMantissas_.data() + i,
                             sizeExponents_.data() + i,
                             dividedMantissas_.data() + i,
                             dividedExponents_.data() + i};
    return k.largestCandidate(rows, j1 - j0);
}

// Row j's size as a candidate above row than's (PivotSize's order).
bool PanelFactorisation::Larger(int j, int than) const
{
    const std::size_t a = static_cast<std::size_t>(j);
    const std::size_t b = static_cast<std::size_t>(than);
    return sizeExponents_[a] > sizeExponents_[b] ||
           (sizeExponents_[a] == sizeExponents_[b] && sizeMantissas_[a] > sizeMantissas_[b]);
}

} // namespace tarvex
