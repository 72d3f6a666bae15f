// RunResult: what a run gives back as one value: the order it ran at and,
// for each right-hand side in the request's order, x and its report (the
// discrepancy, the elimination's summary, the backward error and the
// warnings as values, run/run_report.h).
#pragma once

#include "core/vector.h"
#include "run/run_report.h"

#include <cstddef>
#include <vector>

namespace tarvex {

struct RunResult {
    int order = 0;
    std::vector<Vector> x;          // each right-hand side's solution
    std::vector<RunReport> reports; // and its report (empty for arrays asked for x alone)

    // The discrepancy of right-hand side j: the sum of squares of A x - b
    // rounded to float.
    float Discrepancy(std::size_t j = 0) const { return reports[j].discrepancy; }
};

} // namespace tarvex
