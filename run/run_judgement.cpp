#include "run/run_judgement.h"

#include "core/factorisation.h"
#include "core/norms.h"
#include "core/residual.h"
#include "run/run_reading.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tarvex {

WarningFacts JudgeResidual(const Vector& residual, const Vector& b, const Vector& x, int order, RunReport& report)
{
    const double sum = SumOfSquares(residual);
    report.discrepancy = static_cast<float>(sum);
    report.sumOfSquares = sum;

    // The normwise backward error, from the same residual; the norms'
    // product neither overflows nor underflows.
    const Magnitudes xSize = MeasureVector(x);
    const double residualNorm = MeasureVector(residual).norm;
    report.solutionFinite = xSize.firstNonFinite < 0;
    report.backwardError = BackwardError(residualNorm, report.elimination.inputNorm, xSize.norm, MeasureVector(b).norm);

    WarningFacts facts;
    facts.order = order;
    facts.summary = report.elimination;
    facts.solutionFinite = report.solutionFinite;
    facts.sum = sum;
    facts.discrepancy = report.discrepancy;
    facts.backwardError = report.backwardError;
    facts.pivoting = report.pivoting;
    return facts;
}

namespace {

// The backward error with the rows scaled, ||D r||_1 / (||D A||_1 ||x||_1),
// of an x a few units in its last place from the exact solution.
constexpr double kSettledBackwardError = 8 * std::numeric_limits<double>::epsilon();

// x is wrong beyond what the condition explains where bound / condition,
// the backward error of x with A's rows scaled, ||D r||_1 / (||D A||_1
// ||x||_1), is above the threshold: the method's failure even where the
// normwise eta, led by A's largest rows, is small.
bool MethodFailed(const RunReport& report, const ConditionEstimate& estimate, double bound)
{
    const EliminationSummary& s = report.elimination;
    return s.firstZeroPivot >= 0 || !report.solutionFinite || s.firstNonFiniteRow >= 0 ||
           report.backwardError > kInaccurateBackwardError || estimate.breakdown ||
           bound > kInaccurateBackwardError * estimate.condition;
}

} // namespace

bool NeedsSolvability(const RunReport& report, const ConditionEstimate& estimate, const std::vector<double>& rowLargest,
                      const Vector& extended, const Vector& x)
{
    const double bound = ForwardErrorBound(estimate, rowLargest, extended, x);
    return (report.pivoting == Pivoting::kMethod && MethodFailed(report, estimate, bound)) || estimate.breakdown;
}

bool RemedySolves(const Vector& x, const Refinement& refinement)
{
    return MeasureVector(x).firstNonFinite < 0 && refinement.backwardErrorAfter <= kInaccurateBackwardError;
}

Solvability CheckSolvability(const std::function<Matrix()>& wholeA, Pivoting pivoting, double scaledNorm,
                             const std::vector<double>& rowLargest, const std::vector<Vector>& columns,
                             const ResidualOf& residualOf, double matrixNorm)
{
    Solvability result;
    ConditionEstimate c;
    bool zeroPivot = false;
    if (pivoting == Pivoting::kMethod) {
        // (Of the same A, with the same row scaling: the same norm.)
        const Factorisation byRows(wholeA(), Pivoting::kPartial);
        c = EstimateCondition(scaledNorm, rowLargest, byRows);
        result.source = kPivotRowsBySize;
        for (int t = 0; t < byRows.Order(); ++t)
            zeroPivot = zeroPivot || byRows.Reduced().Row(t)[t] == 0.0;
        // Those factors too divide each row by its own pivot-column
        // element, which may be tiny beside the rest of the row: they, or
        // the x they give, may go beyond the double range as the method's
        // did, for some right-hand sides and not for others.
        if (!zeroPivot)
            for (const Vector& b : columns) {
                Vector x = byRows.Solve(b);
                const Refinement refinement = Refine(residualOf, b, byRows, matrixNorm, x);
                result.remedyFails.push_back(!RemedySolves(x, refinement));
            }
    }
    if (!zeroPivot && (pivoting != Pivoting::kMethod || c.breakdown)) {
        c = EstimateConditionOfScaledRows(wholeA(), rowLargest);
        result.source = kClassicScaledRows;
    }
    result.solvable = c.rcond >= std::numeric_limits<double>::epsilon();
    result.estimate = c;
    return result;
}

void AddEstimate(const ConditionEstimate& estimate, const std::vector<double>& rowLargest, const Vector& extended,
                 const Vector& x, const Refinement* refinement, const Solvability* solvability, std::size_t side,
                 RunReport& report, WarningFacts& facts)
{
    double bound = ForwardErrorBound(estimate, rowLargest, extended, x);
    const bool failed = MethodFailed(report, estimate, bound);
    const Solvability none;
    const Solvability& check = solvability != nullptr ? *solvability : none;
    // Where the factors that gave x broke down, the condition, the bound and
    // whether the matrix is singular come from the factors that did not.
    const bool substituted = estimate.breakdown && !check.source.empty() && !check.estimate.breakdown;
    const ConditionEstimate& trusted = substituted ? check.estimate : estimate;
    if (substituted) {
        bound = ForwardErrorBound(trusted, rowLargest, extended, x);
        report.conditionSource = check.source;
    }
    report.estimated = facts.estimated = true;
    report.condition = facts.condition = trusted.condition;
    report.rcond = facts.rcond = trusted.rcond;
    // Refinement that converged where it can contract leaves an error of
    // about its last correction, below what the residual alone can show.
    // Only where x's backward error with the rows scaled (bound / condition)
    // is that of an x within a few units in the last place of the exact
    // solution, which is at most half the machine epsilon for x* rounded:
    // factors far from A (a pivot tiny beside its row) also end the
    // iteration, with corrections too small to change x while that
    // residual stays large, and then only the residual's bound tells.
    const double settled = kSettledBackwardError * trusted.condition;
    if (refinement != nullptr && !failed && bound <= settled && refinement->converged && !refinement->diverged &&
        trusted.condition * std::numeric_limits<double>::epsilon() < 0.5)
        bound = std::min(bound, std::max(refinement->lastCorrection, std::numeric_limits<double>::epsilon()));
    report.errorBound = facts.errorBound = bound;
    if (report.pivoting == Pivoting::kMethod && failed) {
        facts.solvabilityChecked = true;
        facts.solvable = check.solvable;
        facts.remedyFails = side < check.remedyFails.size() && check.remedyFails[side];
        report.methodFailedOnSolvable = check.solvable && !facts.remedyFails;
        facts.solvableCondition = check.estimate.condition;
    }
}

void AddRefinement(const Refinement& refinement, RunReport& report, WarningFacts& facts)
{
    report.refined = facts.refined = true;
    report.refinementSteps = facts.refinementSteps = refinement.steps;
    report.backwardErrorBeforeRefinement = refinement.backwardErrorBefore;
    report.refinementDiverged = facts.refinementDiverged = refinement.diverged;
}

InputFacts MatrixFacts(int order, const EliminationSummary& summary, double firstNonFiniteValue,
                       const NumberSource* file, bool holdsMore)
{
    InputFacts facts;
    facts.role = "matrix";
    facts.file = file ? file->Name() : nullptr;
    facts.used = static_cast<std::uint64_t>(order) * static_cast<std::uint64_t>(order);
    facts.holdsMore = holdsMore;
    facts.firstNonFinite = summary.firstNonFiniteInput;
    if (facts.firstNonFinite >= 0) {
        const std::uint64_t index = static_cast<std::uint64_t>(facts.firstNonFinite);
        facts.value = firstNonFiniteValue;
        if (file)
            facts.text = NumberText(*file, index);
    }
    return facts;
}

InputFacts ColumnFacts(const Vector& b, const NumberSource* file, bool holdsMore)
{
    InputFacts facts;
    facts.role = "column";
    facts.file = file ? file->Name() : nullptr;
    facts.used = static_cast<std::uint64_t>(b.m_count);
    facts.holdsMore = holdsMore;
    facts.firstNonFinite = MeasureVector(b).firstNonFinite;
    if (facts.firstNonFinite >= 0) {
        const std::uint64_t index = static_cast<std::uint64_t>(facts.firstNonFinite);
        facts.value = b.m_data[index];
        if (file)
            facts.text = NumberText(*file, index);
    }
    return facts;
}

} // namespace tarvex
