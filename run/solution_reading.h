// Reading a solution file back: the text the run writes (one number per
// line, infinities and NaNs in the original forms 1.#INF, -1.#INF, -1.#IND,
// 1.#QNAN, 1.#SNAN or in C's inf, -inf, nan) or a .npy solution file.
#pragma once

#include "core/vector.h"

#include <string_view>

namespace tarvex {

// The numbers of a solution file's text, each whitespace-separated word a
// number: decimal numbers as C's strtod reads them (correctly rounded,
// subnormal values kept), the C forms of infinities and NaNs, and the
// original forms, read as the values that are written so: 1.#INF and -1.#INF
// the infinities, -1.#IND the NaN of an invalid operation (sign bit and quiet
// bit set), 1.#QNAN and -1.#QNAN quiet NaNs other than that, 1.#SNAN and
// -1.#SNAN signalling NaNs. Writing the values again gives the same text.
// A .npy file of one dimension gives its elements. Throws the run's
// DataFileError (naming the solution file, with its errno where a system
// call failed) for a file that cannot be read or holds anything else.
Vector ReadSolutionFile(const char* fileName);

// The same over the file's bytes in memory, for a file of that name.
Vector ReadSolutionContent(const char* fileName, std::string_view content);

} // namespace tarvex
