// The state of one blocked elimination and its stages, each defined in the
// file of its idea: the panel loop (core/blocked_elimination.cpp), the
// panel factorisation both ways (core/panel_factorisation.cpp) and the
// trailing update with its tile calls (core/trailing_update.cpp). Internal
// to the core. Notation as in the method: pivot index t, pivot d = a(t, t),
// row j below it with divisor e = a(j, t).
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
#pragma once

#include "core/blocked_elimination.h"
#include "core/elimination_blocking.h"
#include "core/elimination_kernels.h"
#include "core/elimination_trace.h"
#include "core/item_readiness.h"
#include "core/kernel_selection.h"
#include "core/line_array.h"
#include "core/matrix.h"
#include "core/packed_divisors.h"
#include "core/pivoting.h"
#include "core/update_modes.h"
#include "core/vector.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarvex {

class Eliminator {
public:
    // The next panel's pivot rows, factored during this panel's update as
    // soon as the tiles over them are done (look-ahead), so that no thread
    // waits for that serial work between the panels.
    struct Lookahead {
        int end;              // the next panel is [t1, end)
        double* quotients;    // where its pivot rows' quotients go (PanelQuotient)
        bool factored = false; // FactorPivotRows ran ...
        bool swept = false;    // ... and met no zero pivot
    };

    // trial, when not null, is run on the trailing updates of the first
    // panels; its choice then does the rest.
    Eliminator(Matrix& a, Vector& b, const EliminationKernels& kernels, const EliminationBlocking& blocking,
               KernelTrial* trial, Pivoting pivoting);

    void Run(BelowDiagonal below, EliminationTrace* trace);

private:
    // blocked_elimination.cpp
    double WorkDone(int i) const;
    void UseKernels(const EliminationKernels& k);
    int ThreadsFor(long work) const;
    void ClearBelowDiagonal(int i0, int i1);
    void MoveEarlierDivisors(int i0, int i1);

    // panel_factorisation.cpp: without exchanges ...
    bool FactorPivotRows(int i0, int i1, double* quotients);
    // A block of rows below a panel being swept: its first row and real
    // rows, where its divisors and classes are packed.
    struct SweptRows {
        int r;
        int rows;
        std::size_t offset;
        std::size_t classRow;
        int steps; // of the pack
        int run;   // its rows' runs (PackedDivisors)
    };
    void SweepBlock(int block, int i0, int i1, int run);
    void SweepTiles(const SweptRows& b, int s0, int s1, int c, int end);
    void SweepTriangle(const SweptRows& b, int lo, int hi);
    // ... and the general way.
    void FactorPanel(int t0, int t1);
    void FactorBase(int t0, int t1);
    void CatchUp(int j, int t, int end);
    void FactorBaseBySize(int t0, int t1);
    void TakeScales(int t, int best);

    // trailing_update.cpp
    void UpdateColumns(int t0, int t1, int k0, int k1, RightHandSide rhs, PanelColumns panel, KernelTiming timing,
                       Lookahead* ahead = nullptr);
    void UpdateTiles(const EliminationKernels& k, int firstBlock, int lastBlock, int t0, int t1, int k0, int c0, int c1,
                     int run);
    void PrefetchTile(int r, int c, int rows, int columns) const;
    void PackQuotients(int t0, int t1, int k0, int c0, int c1, int k1);
    double* PackedQuotients(int t0, int t1, int k0, int c);
    int TrialCandidate(int rowChunk, int columnChunk, int fullRowChunks, int columnChunks) const;
    int TrialSlices() const;
    void ExchangeAndFinishPivotRows(int t0, int t1, int c0, int c1, double* q, long ldq, long lds);
    void StoreInStrips(int t0, int t1, int k0, int t, int c, const double* values, int count);
    void PadUnit(int t0, int t1, int k0, int end);
    std::size_t GroupOffset(int g) const;
    void UpdateB(int t0, int t1);
    void StepBlockB(int r, int rows, int t0, int t1);
    void RunTile(const EliminationKernels& k, const TileSteps& t, int rows, int columns, std::uint8_t cls,
                 bool wideQuotients = false);
    static void ApplyTile(const EliminationKernels& k, const TileSteps& t, std::uint8_t cls);

    double* Row(int r) const { return a_ + static_cast<std::size_t>(r) * static_cast<std::size_t>(n_); }
    double& At(int r, int c) const { return Row(r)[c]; }
    // Quotients a(t, k) / d of pivot row t, indexed by column k.
    double* Quotients(int t)
    {
        return quotients_.get() + static_cast<std::size_t>(t - panelStart_) * static_cast<std::size_t>(n_);
    }
    // The quotients of the swept panel's pivot rows in its own columns, one
    // panel row of panelStride_ apart: the tiles of SweepBlock read them as
    // one dense block instead of one matrix row apart per step. A row goes
    // on past the panel's columns by the widest tile, in zeros, so that a
    // partial tile at the panel's edge reads its quotients in place.
    double* PanelQuotients(int which) const
    {
        const std::size_t panel = static_cast<std::size_t>(blocking_.panel);
        return panelQuotients_.get() + static_cast<std::size_t>(which) * panel * panelStride_;
    }
    const double* PanelQuotient(int t, int k) const
    {
        return PanelQuotients(currentPanelQuotients_) + static_cast<std::size_t>(t - panelStart_) * panelStride_ +
               static_cast<std::size_t>(k - panelStart_);
    }
    int& Exchange(int t) { return exchange_[static_cast<std::size_t>(t - panelStart_)]; }
    double* Scratch();

    const EliminationKernels* k_; // the set for everything but the trial's slices
    int mr_;                      // its tile
    int nr_;
    const EliminationBlocking blocking_;
    double* const a_;
    double* const b_;
    const int n_;
    const int threads_; // at most
    KernelTrial* trial_;
    const Pivoting pivoting_;
    int trialSlices_ = 0; // slices of the trial's current round handed out in earlier panels

    int panelStart_ = 0;
    std::vector<int> exchange_;      // row exchanged with pivot row t at step t (t itself: none)
    // The large buffers are not initialised: each part is written before it
    // is read, and pages never touched cost nothing.
    // a(t, k) / d for the panel's pivots, n per pivot: for the general
    // factorisation and for updates in columns of the caller's own widths
    // (the usual update writes straight into the packed units).
    LineArray quotients_;
    // The same quotients for the columns being updated, packed in column
    // units (PackQuotients), so that a tile reads one dense stream.
    LineArray packedQuotients_;
    std::vector<double> bQuotients_; // b(t) / d
    std::vector<int> progress_;      // FactorBase: steps each row has taken
    // Pivoting::kPartial: the product of the divisors each row (at its
    // present position) has been divided by, and what it will be once
    // divided at the current step.
    std::vector<DivisorScale> scales_;
    std::vector<DivisorScale> dividedScales_;
    // FactorBaseBySize's copy of its columns and their quotients, rows
    // BaseStride apart: whole vectors of the widest kernel from any column
    // of the base stay inside a row.
    static constexpr std::size_t kVectorDoubles = 8;
    static std::size_t RoundedUp(std::size_t k) { return (k + kVectorDoubles - 1) / kVectorDoubles * kVectorDoubles; }
    static std::size_t BaseStride(int w) { return RoundedUp(static_cast<std::size_t>(w)) + kVectorDoubles; }
    std::unique_ptr<double[]> baseColumns_;
    std::unique_ptr<double[]> baseQuotients_;
    PackedDivisors below_;           // the rows below the pivots, by block
    PackedDivisors groups_;          // the pivot rows, by group
    std::unique_ptr<double[]> pivotBlock_; // FactorPivotRows' copy of the pivot rows
    // Two panels' PanelQuotient blocks: the current panel's, and the next
    // one's while the look-ahead factors it.
    LineArray panelQuotients_;
    std::size_t panelStride_ = 0;
    int currentPanelQuotients_ = 0;
    ItemReadiness ready_;                  // UpdateColumns: pieces and blocks done
    std::size_t scratchPerThread_ = 0;
    LineArray scratch_; // partial tiles
};

} // namespace tarvex
