// The files of other programs that the run reads beside its own text
// format, each recognised by its first bytes, never by its name: NumPy's
// .npy (run/npy_format.h) and Matrix Market (run/matrix_market_format.h).
// Their numbers reach the run through a NumberReader like a text file's, in
// the order a text file lists them, so that every check and message of the
// run holds for them too. Anything else is text, read as it always was.
#pragma once

#include <memory>
#include <string_view>

namespace tarvex {

class NumberReader;

// A reader of the numbers of the named file when it is a regular file of
// another format (a .npy file of this processor's float64 read as its
// numbers are asked for, any other decoded whole now, or failed with
// Refused and the reason);
// null for any other file, which is read as text (also one that cannot be
// opened or examined, so that the text reader reports it). Standard input,
// pipes and devices are always text: their first bytes cannot be looked at
// without taking them.
std::unique_ptr<NumberReader> OpenFormattedFile(const char* fileName);

// The same for bytes in memory that stand for a regular file.
std::unique_ptr<NumberReader> OpenFormattedContent(std::string_view content);

// Whether the named regular file, or the content, is of another format:
// then its size in bytes says nothing of how many numbers it holds (a
// sparse Matrix Market file of a large matrix is small).
bool IsFormattedFile(const char* fileName);
bool IsFormattedContent(std::string_view content);

} // namespace tarvex
