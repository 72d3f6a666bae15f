// Reading a run's inputs: the matrix and its right-hand sides, from files or
// from memory (run/run_sources.h), with every check in the order of the
// run, so that the first failure in that order is the one reported.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"
#include "run/run_basics.h"
#include "run/matrix_passes.h"
#include "run/run_failures.h"
#include "run/run_request.h"
#include "run/run_sources.h"
#include "run/run_warnings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvex {

// What a run has read.
struct RunInputs {
    int order = 0;                    // n
    std::optional<Matrix> a;          // n x n
    std::vector<Vector> columns;      // b of each right-hand side, in order
    bool matrixHoldsMore = false;     // numbers beyond n^2 (when checked)
    std::vector<bool> columnHoldsMore; // numbers beyond n, per right-hand side (when checked)
    // Text right after the last number used, with a given order (when
    // checked, as the numbers beyond are).
    Leftover matrixLeftover;
    std::vector<Leftover> columnLeftovers; // per right-hand side
    // The matrix file's stamp as read, where the run reads it again rather
    // than keep a copy of A (run/matrix_passes.h); none where it keeps one.
    std::optional<ReadStamp> matrixStamp;
};

// Reads A and each column into inputs as a run does: with the order given,
// or else the first column's count (at most options.maxOrder); either way
// inputs.order holds it once known, also when a later step fails. The
// first column is read
// in step with the matrix; the others whole, before the matrix. A regular
// file too short for the order fails before A is allocated. Returns the
// failure of the first input that fails (run/run_failures.h); every reader
// is closed once it succeeds, so a solution may then replace an input.
RunFailure ReadRunInputs(const NumberSource& matrix, const std::vector<const NumberSource*>& columns,
                         RunOrder requested, const RunOptions& options, RunInputs& inputs);

// The n x n matrix alone, failing early as a run does; throws the run's
// DataFileError.
Matrix ReadMatrix(const NumberSource& matrix, int n);
// The n-element column alone, likewise.
Vector ReadColumn(const NumberSource& column, int n);

// The text the source holds as its number `index` (from 0), found by reading
// it again, or empty where that cannot be done: a file no longer regular, or
// no longer holding a number beyond the double range there. Only for such a
// number, which makes the run's answer unusable anyway.
std::string NumberText(const NumberSource& source, std::uint64_t index);

} // namespace tarvex
