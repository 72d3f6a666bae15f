// Matrix Market files, the format of the public collections of test
// matrices: a banner line ("%%MatrixMarket matrix coordinate real
// symmetric"), comment lines starting with %, a size line and the entries.
// Pure functions over bytes, with no I/O.
#pragma once

#include "run/decoded_numbers.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvex {

// Whether bytes start with the banner's first word, "%%MatrixMarket" (in
// any case).
bool IsMatrixMarketFile(std::string_view start);

// The m x n matrix of the Matrix Market file whose whole content is bytes,
// row by row. Taken: the array and coordinate formats, real and integer
// entries, general, symmetric and skew-symmetric storage (the other
// triangle filled in, negated for skew-symmetric; entries a coordinate file
// does not give are 0). The entries' numbers are read as the text format
// reads its numbers (run/number_reader.h), so that a file holding the same
// texts gives the same doubles. Refused with the reason: complex, pattern
// and hermitian matrices, a banner or size line that cannot be read, fewer
// or more entries than the size line announces, an entry outside the
// matrix or given twice, and matrices of more than maxNumbers elements (as
// many as the memory holds).
DecodedNumbers DecodeMatrixMarket(std::string_view bytes, std::uint64_t maxNumbers);

// The same for the open regular file of size bytes, read in pieces side by
// side straight from the file as the text reader reads one, without the
// whole file in memory; for a file that holds nothing but what its size
// line announces, each number a word of its own. Null for any other (also
// one that cannot be read here): DecodeMatrixMarket of its bytes then
// tells what it is or what is wrong with it.
std::optional<DecodedNumbers> DecodeRegularMatrixMarketFile(int file, std::uint64_t size, std::uint64_t maxNumbers);

} // namespace tarvex
