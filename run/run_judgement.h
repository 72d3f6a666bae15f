// The run's judgement of a solution in pieces, for the run itself and for a
// program that holds A in parts (on several processes) and forms the
// residual on its own, each row's sum in column order as Multiply takes it:
// given the same numbers, each gives exactly what the run gives.
#pragma once

#include "core/elimination_summary.h"
#include "core/vector.h"
#include "run/run_report.h"
#include "run/run_sources.h"
#include "run/run_warnings.h"

namespace tarvex {

// What x is worth from its residual A x - b: fills in report's discrepancy,
// backward error and whether x is finite (report.elimination must hold the
// summary of the elimination that gave x), and returns the facts the
// warnings are decided from, the inputs' own still to be filled in.
WarningFacts JudgeResidual(const Vector& residual, const Vector& b, const Vector& x, int order, RunReport& report);

// The facts of the matrix of the given order: its first number that is not
// finite (from the summary) with firstNonFiniteValue, its value, and, for a
// file, the text there, read again from the source; holdsMore as the
// reading found.
InputFacts MatrixFacts(int order, const EliminationSummary& summary, double firstNonFiniteValue,
                       const NumberSource* file, bool holdsMore);

// The facts of a right-hand side b, likewise, its first number that is not
// finite measured here.
InputFacts ColumnFacts(const Vector& b, const NumberSource* file, bool holdsMore);

} // namespace tarvex
