// The run: reads A and b from the matrix and column files, solves A x = b,
// writes x to the solution file and returns the discrepancy.
#pragma once

#include "run/run_observer.h"

#include <stdexcept>
#include <string>

namespace tarvex {

// The largest order a run takes.
inline constexpr int kMaxDimension = 10000;

// A data file that cannot be opened, read or written. The message names the
// file and says what is wrong; the previous solution file is left intact.
class DataFileError : public std::runtime_error {
public:
    explicit DataFileError(const std::string& message) : std::runtime_error(message) {}
};

// The order of the current run, stored before anything else.
extern int g_dimension;

// Reads the n x n matrix and the n-element column in step, solves, writes the
// solution with 15 significant digits and returns the sum of squares of
// A x - b rounded to float. Throws DataFileError for a file that fails and
// std::bad_alloc when memory cannot be had.
float RunComputation(const char* matrixFile, const char* columnFile, const char* solutionFile, int dimension);

// The same run, telling observer (when not null) what stage it is in. A
// dimension outside 0 to 10000 throws std::invalid_argument.
float RunComputation(const char* matrixFile, const char* columnFile, const char* solutionFile, int dimension,
                     RunObserver* observer);

} // namespace tarvex
