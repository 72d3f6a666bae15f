// Factoring a panel of the blocked elimination, both ways: without
// exchanges, where no pivot of the panel is zero (the pivot rows alone, then
// each block of rows below sweeps the panel by itself, inside the trailing
// update's loop), and the general way that finds the exchanges, a few
// columns at a time (the panel loop takes a wider panel in halves with an
// update between them). Holds the copies and counters these need; reads
// the panel's plan. Internal to the core.
//
// Factoring a panel leaves in each panel column t, below the diagonal, the
// divisor e that the row now at that position had at step t (row exchanges
// inside the panel move whole panel rows, divisors with them), and records
// the exchanges in the plan. Every other column c is brought through the
// panel's steps afterwards: first the exchanges in order, then each row at
// position r takes the steps t < r with its own divisors. That is exactly
// what the plain method does to c, because a step changes a row only
// through that row's own divisor and the pivot row's quotients, and an
// exchange at step t swaps two rows that have both taken the steps before t.
#pragma once

#include "core/elimination_blocking.h"
#include "core/elimination_kernels.h"
#include "core/lent_threads.h"
#include "core/packed_divisors.h"
#include "core/panel_plan.h"
#include "core/pivoting.h"
#include "core/system_rows.h"
#include "core/thread_budget.h"
#include "core/tile_runner.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarvex {

class PanelFactorisation {
public:
    // For an elimination of order n with these sizes; throws std::bad_alloc.
    PanelFactorisation(int n, const EliminationBlocking& blocking, Pivoting pivoting, ThreadBudget threads);

    // Factors the pivot rows [i0, i1) in their own columns with kernel set
    // k, row after row, each taking the steps of the rows above it, on a
    // copy: if one of them meets a zero pivot (an exchange is needed) the
    // copy is dropped and false returned, with the rows unchanged. The
    // quotients go to `quotients`, one row of `stride` per step from column
    // i0 on, zero past the panel (PanelPlan::panelQuotients).
    bool FactorPivotRows(const SystemRows& s, const EliminationKernels& k, int i0, int i1, double* quotients,
                         std::size_t stride);

    // Takes one block of rows below a panel without exchanges (its pivot
    // rows factored by FactorPivotRows) through the panel's steps in the
    // panel columns, and packs the block's divisors into `below`, in runs of
    // `run` rows, for the update of the columns right of the panel.
    void SweepBlock(const SystemRows& s, const PanelPlan& plan, PackedDivisors& below, TileRunner& tiles, int block,
                    int run);

    // Factors the panel columns [t0, t1) (at most the blocking's base of
    // them) on rows [t0, n) one pivot at a time, finding the exchanges: on
    // entry they have taken every step before t0. Also with pivot rows
    // chosen by size, with their rows in parts on the lent threads where
    // lent is not null.
    void FactorColumns(const SystemRows& s, const PanelPlan& plan, int t0, int t1, LentThreads* lent = nullptr);

private:
    // A block of rows below a panel being swept: its first row and real
    // rows, where its divisors and classes are packed.
    struct SweptRows {
        const SystemRows& s;
        const PanelPlan& plan;
        PackedDivisors& below;
        TileRunner& tiles;
        int r;
        int rows;
        std::size_t offset;
        std::size_t classRow;
        int steps; // of the pack
        int run;   // its rows' runs (PackedDivisors)
    };
    static void SweepTiles(const SweptRows& b, int s0, int s1, int c, int end);
    static void SweepTriangle(const SweptRows& b, int lo, int hi);

    void FactorBase(const SystemRows& s, const PanelPlan& plan, int t0, int t1);
    void CatchUp(const SystemRows& s, const PanelPlan& plan, int j, int t, int end);
    void FactorBaseBySize(const SystemRows& s, const PanelPlan& plan, int t0, int t1, LentThreads* lent);
    int LargestCandidate(const EliminationKernels& k, int j0, int j1, const double* column);
    bool Larger(int j, int than) const;

    const Pivoting pivoting_;
    const ThreadBudget threads_;
    std::unique_ptr<double[]> pivotBlock_; // FactorPivotRows' copy of the pivot rows
    std::vector<int> progress_;            // FactorBase: steps each row has taken
    // Pivoting::kPartial, by row position: the product of the divisors each
    // row has been divided by (DivisorScale's mantissa and exponent), what
    // it will be once divided at the current step, and the row's size as a
    // candidate of that step (CandidateSizes), each in an array of its own
    // so that the search runs in vectors.
    std::vector<double> scaleMantissas_;
    std::vector<std::int64_t> scaleExponents_;
    std::vector<double> dividedMantissas_;
    std::vector<std::int64_t> dividedExponents_;
    std::vector<std::int64_t> sizeMantissas_;
    std::vector<std::int64_t> sizeExponents_;
    // FactorBaseBySize: the rows in parts on lent threads, none smaller
    // than the blocking's row chunk, and the first largest of each part.
    int partRows_ = 0;
    std::vector<int> partLargest_;
    // FactorBaseBySize's copy of its columns, each column's rows side by
    // side (columnStride_ apart, whole vectors of the widest kernel), where
    // the search and the steps read a column in order; the reciprocals of
    // the current step's divisors and its pivot row's quotients.
    static constexpr std::size_t kVectorDoubles = 8;
    static std::size_t RoundedUp(std::size_t k) { return (k + kVectorDoubles - 1) / kVectorDoubles * kVectorDoubles; }
    std::size_t columnStride_ = 0;
    std::unique_ptr<double[]> baseColumns_;
    std::unique_ptr<double[]> baseReciprocals_;
    std::unique_ptr<double[]> baseQuotients_;
};

} // namespace tarvex
