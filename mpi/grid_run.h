// The run of tarvex-solve on a grid of MPI processes: the same inputs,
// checks, solution bytes, discrepancy, warnings and failures, with A
// distributed block-cyclically and the elimination shared out. Rank 0
// drives: it runs tarvex-solve's command with GridRun as its runner, and
// every other process serves the runs it asks for.
#pragma once

#include "cli/solve_command.h"
#include "mpi/process_grid.h"

#include <cstdint>

namespace tarvex {

class GridRun {
public:
    GridRun(const ProcessGrid& grid, std::int64_t blockSize) : m_grid(grid), m_blockSize(blockSize) {}

    // Rank 0: the run of a request over files, done by every process, as
    // TryRun does it: the run's failure returned (result then holds what
    // TryRun's would), std::bad_alloc thrown when a process has no room for
    // its blocks, std::invalid_argument for a request over arrays or with an
    // order beyond the limit.
    RunFailure operator()(const RunRequest& request, RunResult& result) const;

    // Rank 0: tells the other processes that no run follows.
    void Finish() const;

    // The other ranks: take part in each run rank 0 asks for, until Finish.
    void Serve() const;

private:
    const ProcessGrid& m_grid;
    std::int64_t m_blockSize;
};

} // namespace tarvex
