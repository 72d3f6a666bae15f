// The divisors of consecutive steps, packed for the tile kernels: for each row
// and step its divisor e, the rounded reciprocal y where that is used, and
// the StepKind. Packs of `width` rows hold them in runs of `run` rows (run
// divides width), each run's rows interleaved step after step: row m's entry
// of step s is EntryOf(steps, run, s, m) from the pack's start, so that a tile
// of the run's height, or of any height where the run is the whole width,
// reads them with a stride of run (TileSteps::ldk). Runs of one tile's height
// hold only that tile's divisors in each cache line, so that the tile keeps
// fewer lines in the level-1 cache through its steps. The rows below a panel
// are packed in blocks of kBlockRows rows, the pivot rows of a panel in
// groups of one tile's height; both use this one type.
#pragma once

#include "core/elimination_kernels.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarvex {

// Rows of a packed block below a panel: a multiple of every tile height, so
// that whichever kernel set runs, a block holds whole tiles.
inline constexpr int kBlockRows = 24;

// How the tiles over some rows may be taken through their steps: the
// largest class of those rows.
enum DivisorClass : std::uint8_t {
    kDivisorsFast = 0,          // every divisor in the fast range
    kDivisorsFastWithSkips = 1, // ... or zero
    kDivisorsExact = 2,         // some divisor needs true division
};

class PackedDivisors {
public:
    static constexpr std::size_t EntryOf(int steps, int run, int s, int m)
    {
        return static_cast<std::size_t>(m / run) * static_cast<std::size_t>(steps) * static_cast<std::size_t>(run) +
               static_cast<std::size_t>(s) * static_cast<std::size_t>(run) + static_cast<std::size_t>(m % run);
    }

    // Room for `entries` entries and a class for each of `rows` rows, not
    // initialised: an elimination touches only the pages it packs.
    void Reserve(std::size_t entries, std::size_t rows);

    // Packs `rows` real rows (first at column s0 of row `first`, rows lda
    // apart), steps [0, steps), as a pack of `width` rows in runs of `run`
    // from entry offset, and their classes from row classRow. Rows past the
    // real ones repeat the last, so that padding never fails the fast
    // kernel's range check.
    void Pack(const double* first, long lda, int rows, int width, int run, int steps, std::size_t offset,
              std::size_t classRow);

    // Step s of a pack of `width` rows in runs of `run`, `steps` steps, from
    // entry offset: row m's divisor v[m], rows from `rows` on repeating
    // v[rows - 1]; their classes from row classRow on. y[m] (m < rows) is
    // RN(1 / v[m]) where v[m] is a fast divisor, as
    // EliminationKernels::reciprocals gives it.
    void PackStep(const double* v, const double* y, int rows, int width, int run, int steps, int s,
                  std::size_t offset, std::size_t classRow);

    void ClearClasses(std::size_t classRow, int rows);

    // The largest class of rows [classRow, classRow + rows).
    std::uint8_t ClassOf(std::size_t classRow, int rows) const;

    // The tile over rows [m, ...) of the width packed at offset.
    const double* E(std::size_t offset) const { return e_.get() + offset; }
    const double* Y(std::size_t offset) const { return y_.get() + offset; }
    const std::uint8_t* Kind(std::size_t offset) const { return kind_.get() + offset; }

private:
    std::unique_ptr<double[]> e_;
    std::unique_ptr<double[]> y_;
    std::unique_ptr<std::uint8_t[]> kind_;
    // The classes of each kBlockRows rows in a cache line of their own:
    // threads sweeping neighbouring blocks update their rows' classes at
    // every step, and would otherwise take the line from one another.
    struct alignas(64) ClassLine {
        std::uint8_t rows[kBlockRows];
    };
    std::uint8_t& ClassOfRow(std::size_t row) { return classes_[row / kBlockRows].rows[row % kBlockRows]; }
    std::uint8_t ClassOfRow(std::size_t row) const { return classes_[row / kBlockRows].rows[row % kBlockRows]; }

    std::unique_ptr<ClassLine[]> classes_;
};

} // namespace tarvex
