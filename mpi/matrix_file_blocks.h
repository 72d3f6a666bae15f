// Each process's blocks of A read straight from a regular matrix file.
// Every process scans an equal share of the file's bytes for the starts of
// words (a byte that is not whitespace after one that is); a prefix sum of
// the counts numbers the words, so each process knows which element of A
// each of its words is. The byte offsets where a block's row segment starts
// go to the process that holds the block (and, as where the segment before
// ends, to that one's holder), and each process then reads its segments with
// pread(2) and converts them exactly as the run's reader does.
#pragma once

#include "mpi/distributed_system.h"
#include "mpi/process_grid.h"

#include <string>

namespace tarvex {

struct MatrixFileBlocks {
    // Every block read, each segment holding exactly its numbers, one a
    // word: false on every process when anything was out of the ordinary
    // on any (the caller then reads the run's own way).
    bool read = false;
    // With checkUnusedNumbers: a number follows the n^2 that A takes.
    bool holdsMore = false;
};

// Collective. exactCount: the file must hold exactly n^2 numbers.
MatrixFileBlocks ReadMatrixFileBlocks(const ProcessGrid& grid, const std::string& fileName, bool exactCount,
                                      bool checkUnusedNumbers, DistributedSystem& system);

} // namespace tarvex
