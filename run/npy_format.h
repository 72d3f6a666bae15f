// NumPy's .npy files: a magic string, a header that is a Python dict
// literal ({'descr': '<f8', 'fortran_order': False, 'shape': (3, 3), })
// and the elements' bytes. Pure functions over bytes, with no I/O.
#pragma once

#include "run/decoded_numbers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvex {

// Whether bytes start as every .npy file does ("\x93NUMPY").
bool IsNpyFile(std::string_view start);

// The elements of the .npy file whose whole content is bytes, row by row
// (a Fortran-ordered array is reordered), each as a double: float64 in
// either byte order as it is, bit for bit; float32, float16, integers and
// booleans converted as NumPy's astype(numpy.float64) converts them.
// Arrays of 0, 1 or 2 dimensions are taken; other kinds of element
// (complex, float128, strings, objects, dates, records), more dimensions,
// a header that cannot be read and data shorter than the header announces
// are refused with the reason.
DecodedNumbers DecodeNpy(std::string_view bytes);

// Where the elements of a .npy file start (offset from the file's start)
// and how many there are, when its header, within start, shows them to be
// float64 of this processor's byte order listed as a text file lists them:
// such elements can be read straight into the numbers. None otherwise.
struct NpyPlainData {
    std::uint64_t offset = 0;
    std::uint64_t count = 0;
};
std::optional<NpyPlainData> PlainFloat64Data(std::string_view start);

// The header (magic string to the line feed that ends it) of a version 1.0
// .npy file of count float64 numbers, little-endian, shape (count,).
std::string NpyHeader(std::uint64_t count);

} // namespace tarvex
