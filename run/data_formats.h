// The files of other programs that the run reads beside its own text
// format, each recognised by its first bytes, never by its name: NumPy's
// .npy (run/npy_format.h) and Matrix Market (run/matrix_market_format.h).
// Their numbers reach the run through a NumberReader like a text file's, in
// the order a text file lists them, so that every check and message of the
// run holds for them too. Anything else is text, read as it always was.
#pragma once

#include "run/decoded_numbers.h"

#include <cstddef>
#include <functional>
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
// pipes and devices are left to the reader, which looks at their first
// bytes as they come (NumberReader::RecogniseOtherFormats): opening a named
// pipe or a device here would take them from it.
std::unique_ptr<NumberReader> OpenFormattedFile(const char* fileName);

// The same for bytes in memory that stand for a regular file.
std::unique_ptr<NumberReader> OpenFormattedContent(std::string_view content);

// Whether the named regular file, or the content, is of another format:
// then its size in bytes says nothing of how many numbers it holds (a
// sparse Matrix Market file of a large matrix is small).
bool IsFormattedFile(const char* fileName);
bool IsFormattedContent(std::string_view content);

// Whether the first bytes of a stream, all that has come of it so far, may
// still turn out to be those of another format once more bytes come: a
// start of a format's signature shorter than the signature. A stream is
// waited on for more bytes only then.
bool MayBecomeFormattedContent(std::string_view start);

// The numbers of a stream of another format (IsFormattedContent of first,
// its first bytes), or what is wrong with it. readSome reads more of the
// stream as read(2) does: the bytes read, 0 at its end, or -1 with errno.
// A stream can be read only once and its count is not known before its
// end, so it is read whole first, up to as many bytes as the memory
// available holds.
DecodedNumbers DecodeFormattedStream(std::string_view first, const std::function<long(char*, std::size_t)>& readSome);

} // namespace tarvex
