// How messages name a data file: its role, the name as the user gave it and,
// for a relative name, the folder it was looked for in, since a program
// started from a desktop menu works in a folder the user may not expect.
#pragma once

#include <string>

namespace tarvex {

// "matrix file "m.dat" in the folder "/home/ann/data"" for a relative name,
// "matrix file "/tmp/m.dat"" for an absolute one, and "column file on
// standard input" or "solution file on standard output" for the names that
// stand for those streams (/dev/stdin, /dev/fd/0, ...). role is "matrix",
// "column" or "solution".
std::string DescribeFile(const char* role, const char* fileName);

} // namespace tarvex
