// The run: from a RunRequest (run/run_request.h) it reads A and each b from
// the matrix and column files (or takes them as arrays), solves A x = b,
// writes each x to its solution file and gives back a RunResult
// (run/run_result.h): x, the discrepancy, the report and the warnings. x
// and the solution file's bytes are bit for bit the method's
// (core/elimination.h), whatever the thread count. A file that fails
// throws DataFileError (run/run_basics.h), with a message that names it and
// says what is wrong, before any solution file is changed; memory that
// cannot be had throws std::bad_alloc.
//
// A run over files stores its order in g_dimension for callers that read
// it; the run itself never reads it. Runs over files from several threads
// at once must therefore take turns only for g_dimension's sake; runs over
// arrays do not touch it.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"
#include "run/run_basics.h"
#include "run/run_observer.h"
#include "run/run_report.h"
#include "run/run_request.h"
#include "run/run_result.h"

namespace tarvex {

// The run the request asks for. Throws DataFileError for a file that
// fails, std::invalid_argument for a request that cannot be run (no
// right-hand side, a given order outside 0 to options.maxOrder, arrays of
// shapes that do not fit) and std::bad_alloc when memory cannot be had.
RunResult Run(const RunRequest& request);

// The same run, with the message of a data file that fails returned instead
// of thrown (a caller that meets many failures, such as a fuzz target, pays
// for no exception); result is filled when the run succeeds, and its
// vectors keep their memory from one call to the next. When a solution file
// cannot be written, result.reports holds the reports of the right-hand
// sides whose solutions were written before it (their files replaced).
RunFailure TryRun(const RunRequest& request, RunResult& result);

// The run of the original program: the n x n matrix and the n-element
// column read in step, the solution written with 15 significant digits,
// and the sum of squares of A x - b returned rounded to float. It fails as
// Run does.
float RunComputation(const char* matrixFile, const char* columnFile, const char* solutionFile, int dimension);

// The same run, telling observer (when not null) what stage it is in.
float RunComputation(const char* matrixFile, const char* columnFile, const char* solutionFile, int dimension,
                     RunObserver* observer);

// The run's pieces one at a time, for programs that hold the numbers
// themselves. Each reads or writes as the run does and throws the run's
// DataFileError (or std::invalid_argument for an order outside 0 to
// kMaxOrder: any order that memory holds, std::bad_alloc where it does not);
// each stores its order in g_dimension, as the run does.

// The n x n matrix file.
Matrix ReadMatrixFile(const char* matrixFile, int dimension);
// The n-element column file.
Vector ReadColumnFile(const char* columnFile, int dimension);
// x to the solution file, one value per line with 15 significant digits
// (infinities and NaNs in the form asked for; a name ending in ".npy": a
// .npy file), replacing the previous file only once complete.
void WriteSolutionFile(const char* solutionFile, const Vector& x, InfNanForm infNan = InfNanForm::Original);

} // namespace tarvex
