// The texts of a run's warnings, in plain words. Each is one line without a
// final full stop; the front ends put their own prefix before it.
#pragma once

#include "core/elimination_summary.h"

#include <cstdint>
#include <string>

namespace tarvex {

// A number of an input file beyond the double range, read as an infinity.
// position is "row 1, column 2" or "element 3"; text is what the file holds
// there, or empty when it could not be found again.
std::string NonFiniteInputWarning(const char* role, const std::string& position, const std::string& text,
                                  double value);

// No non-zero pivot left at the summary's first zero pivot.
std::string SingularWarning(const EliminationSummary& summary);

// The reduced matrix, or x, went beyond the double range although the input
// did not and no zero pivot was left.
std::string OverflowWarning(const EliminationSummary& summary, bool solutionFinite);

// x finite but the discrepancy (sum, as a double) not finite as a float.
std::string DiscrepancyRangeWarning(double sum, float discrepancy);

// A backward error above kInaccurateBackwardError.
std::string InaccurateWarning(const EliminationSummary& summary, double backwardError);

// A file that holds more than the count numbers that order uses.
std::string UnusedNumbersWarning(const char* role, const char* fileName, std::uint64_t count, int order);

} // namespace tarvex
