#include "run/run_judgement.h"

#include "core/norms.h"
#include "core/residual.h"
#include "run/run_reading.h"

#include <cstdint>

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
