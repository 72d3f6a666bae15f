// RunReport: what a run found out about its answer beside x and the
// discrepancy, for a front end to show: the elimination's summary, the
// backward error, the seconds of each stage, and warnings in plain words
// where the answer cannot be trusted as it stands.
#pragma once

#include "core/elimination_summary.h"

#include <string>
#include <vector>

namespace tarvex {

// Above this normwise backward error a solution counts as inaccurate.
// Where the elements do not grow much, rounding leaves an error of a modest
// multiple of n * 1.1e-16, below 1e-11 even at order 10000; above 1e-8, x
// solves exactly only a system whose data differ from A and b by more than
// a unit in their eighth significant digit.
inline constexpr double kInaccurateBackwardError = 1e-8;

enum class RunWarningKind {
    NonFiniteInput,   // an input number beyond the double range, read as an infinity
    Singular,         // a zero pivot with no row to exchange
    Overflow,         // the reduced matrix or x outgrew the double range (no zero pivot, finite input)
    DiscrepancyRange, // x finite, the discrepancy beyond the float that holds it
    Inaccurate,       // the backward error above kInaccurateBackwardError
    UnusedNumbers,    // a file holds more numbers than the order uses
    LeftoverText,     // a file goes on right after the last number used with text that is not a number
};

struct RunWarning {
    RunWarningKind kind;
    std::string text; // one line, no final full stop, e.g. "the matrix is singular: ..."
    // About the matrix (its file or its array) itself, and so the same for
    // every right-hand side of a run with several.
    bool ofMatrixFile = false;
    // The number it concerns, where it concerns one (NonFiniteInput): its
    // index from 0 in the matrix (row * n + column) or in the column, and
    // the value it reads as.
    long index = -1;
    double value = 0.0;
};

// Wall-clock seconds of the stages of a run.
struct RunStageSeconds {
    double reading = 0.0;
    double elimination = 0.0;
    double writing = 0.0;
    double discrepancy = 0.0; // the residual and the norms
};

struct RunReport {
    int order = 0;
    bool orderFromColumnFile = false; // the order is the column file's count
    float discrepancy = 0.0f;
    bool solutionFinite = true;       // every element of x is finite
    EliminationSummary elimination;
    std::string kernels; // the name of the kernel set the elimination used ("avx2-4x12-d1")
    // eta = ||A x - b|| / (||A|| ||x|| + ||b||), 2-norms and the Frobenius
    // norm of A; 0 when A x - b is 0, not finite when x is not.
    double backwardError = 0.0;
    RunStageSeconds seconds;
    std::vector<RunWarning> warnings; // in the order they should be shown

    // The discrepancy or an element of x is an infinity or a NaN.
    bool NotFinite() const;
    // A warning of that kind was given.
    bool Has(RunWarningKind kind) const;
};

// The summary lines of a report, each ending in "\n", as a front end
// prints them (tarvex-solve --report).
std::string FormatRunReport(const RunReport& report);

} // namespace tarvex
