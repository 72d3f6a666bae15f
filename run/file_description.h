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

// The same without the role: ""m.dat" in the folder "/home/ann/data"",
// ""/tmp/m.dat"", "standard input".
std::string DescribeName(const char* fileName);

// The descriptor of this process that a name stands for: 0, 1 and 2 for
// /dev/stdin, /dev/stdout and /dev/stderr, N for /dev/fd/N and
// /proc/self/fd/N; -1 for any other name.
int DescriptorNamed(const char* fileName);

} // namespace tarvex
