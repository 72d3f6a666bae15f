// Whether two file names lead to one file, as a command line must know
// before a run writes a solution over another solution or over its input.
#pragma once

#include <string>

namespace tarvex {

// Whether a and b lead to one file: the same device and inode where both
// name existing regular files (two names, a symbolic link, a second hard
// link), the same path once symbolic links, "." and ".." are resolved where
// one or both do not exist yet, and the same name for anything else (a
// device, a pipe), which may well take two writers.
bool AreOneFile(const std::string& a, const std::string& b);

// Whether a and b name one existing regular file (device and inode).
bool AreOneRegularFile(const std::string& a, const std::string& b);

} // namespace tarvex
