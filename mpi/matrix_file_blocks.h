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

#include <cstdint>
#include <string>
#include <vector>

namespace tarvex {

// The size and modification time of the file as it was read.
struct FileStamp {
    std::int64_t size = -1;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the named file now; size -1 where it cannot be examined or
// is not a regular file.
FileStamp StampOf(const std::string& fileName);

struct MatrixFileBlocks {
    // Every block read, each segment holding exactly its numbers, one a
    // word: false on every process when anything was out of the ordinary
    // on any (the caller then reads the run's own way).
    bool read = false;
    // With checkUnusedNumbers: a number follows the n^2 that A takes.
    bool holdsMore = false;
    // Where this process's segments lie (local row by local column block),
    // for reading them again, and the file's stamp when they were read.
    std::string fileName;
    std::vector<std::int64_t> starts;
    std::vector<std::int64_t> ends;
    std::int64_t localBlocks = 0;
    FileStamp stamp;
};

// Collective. exactCount: the file must hold exactly n^2 numbers.
MatrixFileBlocks ReadMatrixFileBlocks(const ProcessGrid& grid, const std::string& fileName, bool exactCount,
                                      bool checkUnusedNumbers, DistributedSystem& system);

// This process's blocks of local rows [first, last) read again from the
// file (not collective): A's elements as read the first time, row after row
// of localColumnsOfA, into rows. False when the file's stamp is not the one
// it had, or its text there no longer reads as those numbers.
bool ReadBlockRowsAgain(const MatrixFileBlocks& blocks, const DistributedSystem& system, std::int64_t first,
                        std::int64_t last, std::vector<double>& rows);

} // namespace tarvex
