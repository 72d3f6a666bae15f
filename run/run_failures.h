// The failures of a run (run/run_basics.h) in the words every caller
// shares: a data file that cannot be opened, read or written, that ends
// early or holds what is not a number, or whose count does not fit the
// order. Each names the file (its role and name, run/file_description.h)
// and says what is wrong and where. These are all of the run's failure
// texts.
#pragma once

#include "run/number_reader.h"
#include "run/number_writer.h"
#include "run/run_basics.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tarvex {

// "1 number", "2 numbers".
std::string Numbers(std::uint64_t count);

// "row 2, column 3" for the number at index (from 0) of an n x n matrix.
std::string MatrixPosition(std::uint64_t index, std::uint64_t n);

// Where a reader failed that had read `read` numbers of a matrix of order n
// (matrix) or of a column: "row 2, column 3" or "element 4" for the number
// there or, when the failing read went on a word that began with numbers
// read before it (the ",5" of "4,5"), for the word's first number; past
// the numbers the order uses (text after them), "after row 2, column 2" or
// "after element 2".
std::string FailurePosition(const NumberReader& reader, bool matrix, std::uint64_t read, std::uint64_t n);

// The failure of a reader that failed at position ("row 2, column 3",
// "element 4", or "after ..." as above), which needed `needed` numbers for
// order n. role is "matrix" or "column".
DataFileFailure ReadFailure(const NumberReader& reader, const char* role, const char* fileName,
                            const std::string& position, std::uint64_t n, std::uint64_t needed);

// A reader fails at its start when its file cannot be opened or its first
// read fails; a read error names the first number's place.
RunFailure OpenFailure(const NumberReader& reader, const char* role, const char* fileName);

// Throws the error of a writer of the solution file that failed.
[[noreturn]] void ThrowWriteFailure(const NumberWriter& writer, const char* fileName);

// With the order from the column file: the matrix file holds matrixCount
// numbers (more than that when `more`), not the n^2 that the column file's
// count n asks for.
DataFileFailure CountMismatch(const char* matrixFile, const char* columnFile, std::uint64_t matrixCount, bool more,
                              std::uint64_t n);

// With the order from the column file: the column file holds more than
// maxOrder numbers.
DataFileFailure ColumnBeyondLimit(const char* columnFile, int maxOrder);

// With the order from the first column file, of count n: a further column
// file holds count numbers (more than that when `more`).
DataFileFailure FurtherColumnMismatch(const char* columnFile, const char* firstColumnFile, std::uint64_t count,
                                      bool more, std::uint64_t n);

} // namespace tarvex
