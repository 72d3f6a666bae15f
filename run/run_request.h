// RunRequest: everything a run is asked to do, as one value that a front
// end builds and hands to Run (run/run_computation.h): where the numbers
// come from (files, text in memory standing for files, or arrays), the
// order (given, or the column file's count) and how the run is done
// (RunOptions). A choice added later (another elimination, refinement, a
// larger limit) is a field of RunOptions with its default, read where it
// acts: no signature in between changes.
#pragma once

#include "core/matrix.h"
#include "core/pivoting.h"
#include "core/vector.h"
#include "run/run_basics.h"
#include "run/run_observer.h"
#include "run/run_sources.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarvex {

// A right-hand side of a run over files and where its solution goes.
struct RunColumn {
    NumberSource column;
    SolutionSink solution;
};

// The inputs as files: the matrix file and, for each right-hand side, its
// column file and solution file (at least one). Several right-hand sides
// share one elimination; each solution file is byte for byte the one a run
// with that column file alone writes.
struct RunFiles {
    NumberSource matrix{kDefaultMatrixFile};
    std::vector<RunColumn> columns;
};

// The inputs as arrays in memory: nothing is read or written, and the order
// is a's. Neither is copied: both must stay in place while the run lasts.
struct RunArrays {
    const Matrix* a = nullptr; // n x n
    const Matrix* b = nullptr; // n x k: each column a right-hand side
    // For a caller that holds A itself, row-major at elements (n x n
    // doubles, in place while the run lasts), and gives the run a as a copy
    // of its own (workIn, the same matrix as a): the elimination works in
    // workIn itself, leaving it empty, and every residual reads elements.
    // One copy of A in all, beside the caller's.
    Matrix* workIn = nullptr;
    const double* elements = nullptr;
};

// How a run is done beyond the plain one.
struct RunOptions {
    RunObserver* observer = nullptr; // told the stages, when not null
    // With a given order: a warning (RunWarningKind::UnusedNumbers) for a
    // file that holds more numbers than the order uses, found by reading at
    // most one more number of each. Not used with the order from the column
    // file, where every file must hold exactly its count anyway. The
    // original program's run (OfFiles) reads the first numbers and says
    // nothing of the rest.
    bool warnUnusedNumbers = true;
    // The largest order taken, given or counted.
    int maxOrder = kMaxOrder;
    // Before a byte is read, a run over files whose arrays do not fit in
    // memory fails with a message that says how much it needs and how much
    // the machine has (run/run_memory.h).
    bool checkMemory = true;
    // The bytes taken as available for that check; none for the machine's
    // own figure. For tests.
    std::optional<std::uint64_t> availableMemory;
    // For arrays: whether each right-hand side gets its report (the
    // elimination's summary, the discrepancy, the backward error and the
    // warnings); without it the result holds x alone. A run over files
    // always reports: its discrepancy is its answer.
    bool report = true;
    // The elimination: the method's own (an exchange only at a zero pivot)
    // or with each step's pivot row chosen by size (core/pivoting.h).
    // Without it and refine, x is bit for bit the method's.
    Pivoting pivoting = Pivoting::kMethod;
    // Iterative refinement of each right-hand side's x on the elimination's
    // factors (core/refinement.h); the discrepancy is then that of the x
    // refined.
    bool refine = false;
    // How a solution file written as text writes infinities and NaNs.
    InfNanForm infNan = InfNanForm::Original;
};

struct RunRequest {
    std::variant<RunFiles, RunArrays> inputs;
    RunOrder order = RunOrder::FromColumnFile(); // not used for arrays, whose order is a's
    RunOptions options;

    // The run of the original program: one right-hand side, files by name,
    // the order at most kMaxDimension, the numbers after those the order
    // uses unremarked, and memory that runs out its out-of-memory failure,
    // with no check beforehand.
    static RunRequest OfFiles(const std::string& matrixFile, const std::string& columnFile,
                              const std::string& solutionFile, RunOrder order)
    {
        RunRequest request;
        request.inputs = RunFiles{NumberSource(matrixFile), {{NumberSource(columnFile), SolutionSink(solutionFile)}}};
        request.order = order;
        request.options.maxOrder = kMaxDimension;
        request.options.warnUnusedNumbers = false;
        request.options.checkMemory = false;
        return request;
    }
};

} // namespace tarvex
