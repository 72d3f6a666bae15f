// Whether a run over files fits in this machine's memory, found before it
// reads a byte: what its arrays will take at their peak against what the
// machine has available, and the failure that says so when it does not fit.
#pragma once

#include "run/run_basics.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tarvex {

// The bytes a run over files of the given order holds at its peak: the
// array A is read into and its elimination works in (8 n^2 bytes), a copy
// of A as read where keepsCopy (a matrix that cannot be read again: standard
// input, a pipe, a file of another format), else a band of A's rows read
// again for each residual, and the vectors of each right-hand side (b, x, b
// reduced, the residual and the refinement's work) and of the matrix's
// rows (their largest elements, the estimate's vectors). Sizes past 2^64
// saturate.
std::uint64_t RunMemoryNeeded(int order, std::size_t rightHandSides, bool keepsCopy);

// The bytes this machine has available for a new run: MemAvailable of
// /proc/meminfo, or, where the environment variable TARVEX_AVAILABLE_MEMORY
// holds a number of bytes, that (a figure for tests). None where neither
// can be read.
std::optional<std::uint64_t> AvailableMemory();

// "order 60000 needs 28.8 GB for A and its copy; this machine has 23.1 GB
// available": gigabytes of 10^9 bytes, one decimal. (The copy is the one
// the elimination works in; a matrix that cannot be read again adds one
// more to the figure.)
std::string MemoryShortText(int order, std::uint64_t needed, std::uint64_t available);

// The failure of a run of that order whose arrays do not fit in available
// bytes (or, given none, in AvailableMemory()), or none.
RunFailure CheckRunMemory(int order, std::size_t rightHandSides, bool keepsCopy,
                          std::optional<std::uint64_t> available);

} // namespace tarvex
