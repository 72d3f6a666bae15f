// RunReport: what a run found out about its answer beside x and the
// discrepancy, for a front end to show: the elimination's summary, the
// backward error, the seconds of each stage, and warnings in plain words
// where the answer cannot be trusted as it stands.
#pragma once

#include "core/elimination_summary.h"
#include "core/pivoting.h"

#include <string>
#include <vector>

namespace tarvex {

// Above this normwise backward error a solution counts as inaccurate.
// Where the elements do not grow much, rounding leaves an error of a modest
// multiple of n * 1.1e-16, below 1e-11 even at order 10000; above 1e-8, x
// solves exactly only a system whose data differ from A and b by more than
// a unit in their eighth significant digit.
inline constexpr double kInaccurateBackwardError = 1e-8;

// Above this bound on the relative error of x, its digits from the k-th on
// may be wrong (RunWarningKind::IllConditioned).
inline constexpr double kIllConditionedError = 1e-6;

enum class RunWarningKind {
    NonFiniteInput,   // an input number beyond the double range, read as an infinity
    Singular,         // a zero pivot with no row to exchange
    Overflow,         // the reduced matrix or x outgrew the double range (no zero pivot, finite input)
    DiscrepancyRange, // x finite, the discrepancy beyond the float that holds it
    Inaccurate,       // the backward error above kInaccurateBackwardError
    UnusedNumbers,    // a file holds more numbers than the order uses
    LeftoverText,     // a file goes on right after the last number used with text that is not a number
    // The estimated reciprocal condition below the machine epsilon: x is not
    // usable (the run ends with status 3 as for a non-finite x).
    SingularToWorkingPrecision,
    // The method broke down (a zero pivot left, or an overflow after a tiny
    // pivot or a large growth) on a matrix that is not singular: pivot rows
    // chosen by size solve it.
    Breakdown,
    // The bound on the relative error of x above kIllConditionedError: "x may
    // be wrong from its k-th significant digit".
    IllConditioned,
    // The refinement's corrections grew: the x of the smallest backward error
    // it saw is kept.
    RefinementDiverged,
};

struct RunWarning {
    RunWarningKind kind;
    std::string text; // one line, no final full stop, e.g. "the matrix is singular: ..."
    // About the matrix (its file or its array) itself, and so the same for
    // every right-hand side of a run with several.
    bool ofMatrixFile = false;
    // The file it concerns, where it concerns an input file (empty for an
    // array and for a warning about the result).
    std::string file = std::string();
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
    double sumOfSquares = 0.0; // the discrepancy as the double it is computed in
    // How x was had and how far it can be trusted (core/condition_estimate.h,
    // core/refinement.h).
    Pivoting pivoting = Pivoting::kMethod;
    bool estimated = false; // the condition below was estimated
    double condition = 0.0; // of A with its rows scaled to a largest element of 1; infinite when singular
    double rcond = 0.0;     // its reciprocal; 0 when singular
    // Where the condition (and so the bound) comes from when not from the
    // factors of the elimination that gave x, which broke down on it: the
    // report's words, e.g. "pivot rows chosen by size"; empty otherwise.
    std::string conditionSource;
    double errorBound = 0.0; // a bound on ||x - x*||_1 / ||x||_1 for the exact solution x*
    bool refined = false;    // refinement was asked for
    int refinementSteps = 0; // corrections added
    double backwardErrorBeforeRefinement = 0.0;
    bool refinementDiverged = false;
    // The method failed (a zero pivot left, x or the reduced matrix not
    // finite, or x inaccurate) on a matrix that pivot rows chosen by size
    // solve: --pivoting partial is the remedy.
    bool methodFailedOnSolvable = false;
    RunStageSeconds seconds;
    std::vector<RunWarning> warnings; // in the order they should be shown

    // The discrepancy or an element of x is an infinity or a NaN.
    bool NotFinite() const;
    // x cannot be used: not finite, or from a matrix singular to working
    // precision; or the discrepancy is not finite where x is inaccurate. A
    // discrepancy beyond the float that shows it, with x finite and
    // accurate, is no reason.
    bool Unusable() const;
    // A warning of that kind was given.
    bool Has(RunWarningKind kind) const;
};

// The summary lines of a report, each ending in "\n", as a front end
// prints them (tarvex-solve --report).
std::string FormatRunReport(const RunReport& report);

} // namespace tarvex
