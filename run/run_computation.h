// The run: reads A and b from the matrix and column files, solves A x = b,
// writes x to the solution file and returns the discrepancy. x and the
// solution file's bytes are bit for bit the method's (core/elimination.h),
// whatever the thread count. A file that fails throws DataFileError, with a
// message that names it and says what is wrong, before any solution file is
// changed; memory that cannot be had throws std::bad_alloc. The run keeps
// its order in g_dimension, so runs (and the single-file functions below)
// go one at a time: a program that runs them from several threads must take
// turns.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"
#include "run/run_observer.h"
#include "run/run_report.h"

#include <stdexcept>
#include <string>
#include <vector>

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

// How a front end wants a run done beyond the plain one.
struct RunOptions {
    RunObserver* observer = nullptr; // told the stages, when not null
    // The order is the count of numbers in the column file (0 to 10000, the
    // file read to its end) and the matrix file must hold exactly its square
    // of numbers; dimension is not used. A DataFileError gives both counts
    // otherwise.
    bool orderFromColumnFile = false;
    // Warn (RunWarningKind::UnusedNumbers) when a file holds more numbers than
    // the order uses, found by reading at most one more number of each.
    bool checkUnusedNumbers = false;
};

// The same run, which also fills report: the order, the discrepancy, the
// elimination's summary, the backward error, the seconds of each stage and
// the warnings. It fails as the plain run does; the report is complete only
// when it returns.
float RunComputation(const char* matrixFile, const char* columnFile, const char* solutionFile, int dimension,
                     const RunOptions& options, RunReport& report);

// A right-hand side of a run and the file that receives its solution.
struct RunFiles {
    std::string columnFile;
    std::string solutionFile;
};

// Several right-hand sides against one matrix, eliminated once: each
// solution file is byte for byte the one a run with that column file alone
// writes, and each discrepancy and report (in files' order) that run's. The
// first column file is read in step with the matrix as in a single run;
// the others are read whole before the matrix and must hold the order's
// numbers (without -n, exactly as many as the first). Any failing input
// stops the run before a solution is written; the solutions are then
// written in order, and a failing write stops the run there. Every report
// holds the warnings about the matrix file (RunWarning::ofMatrixFile).
std::vector<float> RunComputation(const char* matrixFile, const std::vector<RunFiles>& files, int dimension,
                                  const RunOptions& options, std::vector<RunReport>& reports);

// The run's pieces one at a time, for programs that hold the numbers
// themselves. Each reads or writes as the run does and throws the run's
// DataFileError (or std::invalid_argument for an order outside 0 to 10000);
// each sets g_dimension, so like the run they are for one thread at a time.

// The n x n matrix file.
Matrix ReadMatrixFile(const char* matrixFile, int dimension);
// The n-element column file.
Vector ReadColumnFile(const char* columnFile, int dimension);
// x to the solution file, one value per line with 15 significant digits,
// replacing the previous file only once complete.
void WriteSolutionFile(const char* solutionFile, const Vector& x);

// What a solution x of a x = b is worth, as a run reports it: fills in the
// discrepancy, the backward error, whether x is finite and, where one is
// due, the warning about the result (none after a NonFiniteInput warning
// already in the report). report.elimination must hold the summary of the
// elimination that gave x.
void JudgeSolution(const Matrix& a, const Vector& b, const Vector& x, RunReport& report);

} // namespace tarvex
