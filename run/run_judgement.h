// The run's judgement of a solution in pieces, for the run itself and for a
// program that holds A in parts (on several processes) and forms the
// residual on its own, each row's sum in column order as Multiply takes it:
// given the same numbers, each gives exactly what the run gives.
#pragma once

#include "core/condition_estimate.h"
#include "core/elimination_summary.h"
#include "core/matrix.h"
#include "core/pivoting.h"
#include "core/refinement.h"
#include "core/vector.h"
#include "run/run_report.h"
#include "run/run_sources.h"
#include "run/run_warnings.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tarvex {

// What x is worth from its residual A x - b: fills in report's discrepancy,
// backward error and whether x is finite (report.elimination must hold the
// summary of the elimination that gave x), and returns the facts the
// warnings are decided from, the inputs' own still to be filled in.
WarningFacts JudgeResidual(const Vector& residual, const Vector& b, const Vector& x, int order, RunReport& report);

// The refinement's part of report and facts (core/refinement.h).
void AddRefinement(const Refinement& refinement, RunReport& report, WarningFacts& facts);

// The facts of the matrix of the given order: its first number that is not
// finite (from the summary) with firstNonFiniteValue, its value, and, for a
// file, the text there, read again from the source; holdsMore as the
// reading found.
InputFacts MatrixFacts(int order, const EliminationSummary& summary, double firstNonFiniteValue,
                       const NumberSource* file, bool holdsMore);

// The facts of a right-hand side b, likewise, its first number that is not
// finite measured here.
InputFacts ColumnFacts(const Vector& b, const NumberSource* file, bool holdsMore);

// The report's words for the factors a Solvability's estimate comes from.
inline constexpr char kPivotRowsBySize[] = "pivot rows chosen by size";
inline constexpr char kClassicScaledRows[] = "a classic elimination of the scaled rows with partial pivoting";

// Whether a matrix that the elimination failed on (or whose factors broke
// down) is singular all the same, and the estimate that tells.
struct Solvability {
    bool solvable = false;
    ConditionEstimate estimate;
    // The report's words for the factors the estimate comes from; empty
    // where none was made (a zero pivot that pivot rows chosen by size leave
    // is a column with nothing left in it: singular).
    std::string source;
    // For the method's failure, whether the remedy fails each right-hand
    // side (in the run's order): the x that the factors of pivot rows chosen
    // by size give, refined, is not finite or is inaccurate (they too divide
    // each row by its own pivot-column element). Empty where none was
    // tried.
    std::vector<bool> remedyFails;
};

// Whether x, as the remedy's factors gave it and the refinement kept it,
// solves its system: finite, and its backward error not above what the run
// calls inaccurate.
bool RemedySolves(const Vector& x, const Refinement& refinement);

// Whether the judgement of x needs the matrix's Solvability: the method
// failed on it (a zero pivot left, x or the reduced matrix not finite, x
// inaccurate, or wrong beyond what the condition explains), or the factors
// that gave x broke down. report as JudgeResidual filled it in; estimate
// from those factors, extended x's residual b - A x from ExtendedResidual.
bool NeedsSolvability(const RunReport& report, const ConditionEstimate& estimate, const std::vector<double>& rowLargest,
                      const Vector& extended, const Vector& x);

// The Solvability of A, whose rows' largest elements are rowLargest and
// ||D A||_1 scaledNorm: for the method, by the condition from pivot rows
// chosen by size, and where those factors too go beyond the double range
// (they also divide each row by its own pivot-column element, which may be
// tiny beside the rest of the row), or for pivot rows chosen by size, from
// classic factors of the scaled rows, which stay finite. Each O(n^3)
// elimination works in the A that wholeA() gives it. For the method, each of
// columns is solved and refined with the factors of pivot rows chosen by
// size (residuals from residualOf, ||A||_F matrixNorm) to tell whether the
// remedy solves it. Throws std::bad_alloc.
Solvability CheckSolvability(const std::function<Matrix()>& wholeA, Pivoting pivoting, double scaledNorm,
                             const std::vector<double>& rowLargest, const std::vector<Vector>& columns,
                             const ResidualOf& residualOf, double matrixNorm);

// Fills in the estimate's part of report (and of facts) for x: the
// condition, its reciprocal and the bound on x's error, and where the method
// failed whether the matrix is solvable. Where the factors that gave x broke
// down, the figures come from the factors of solvability. solvability is
// the matrix's where NeedsSolvability says it is needed (null otherwise);
// refinement is x's where it was refined (null otherwise); side is x's
// right-hand side, counted from 0.
void AddEstimate(const ConditionEstimate& estimate, const std::vector<double>& rowLargest, const Vector& extended,
                 const Vector& x, const Refinement* refinement, const Solvability* solvability, std::size_t side,
                 RunReport& report, WarningFacts& facts);

} // namespace tarvex
