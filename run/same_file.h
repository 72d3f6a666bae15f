// Whether two file names lead to one file, as a command line must know
// before a run writes a solution over another solution or over its input.
#pragma once

#include <string>
#include <vector>

namespace tarvex {

// Whether a and b lead to one file: the same device and inode where both
// name existing regular files (two names, a symbolic link, a second hard
// link), the same path once symbolic links, "." and ".." are resolved where
// one or both do not exist yet, and the same name for anything else (a
// device, a pipe), which may well take two writers.
bool AreOneFile(const std::string& a, const std::string& b);

// Whether a and b name one existing regular file (device and inode).
bool AreOneRegularFile(const std::string& a, const std::string& b);

// The first way a run's solution files would lose data, in words, with the
// names as given: "the solution file \"x.dat\" is given twice", "the
// solution files \"x.dat\" and \"./x.dat\" are one file", "the solution
// file \"m.dat\" is the matrix file \"m.dat\"" (or a column file); empty
// where there is none. input and output give the name each given name is
// opened under (a command line's "-" is a stream); a name opened as itself
// is passed through by Unchanged. Twice the same name "-" is not checked
// here: which stream it is, the caller says in its own words.
std::string Unchanged(const std::string& name);
std::string SolutionFileClash(const std::string& matrix, const std::vector<std::string>& columns,
                              const std::vector<std::string>& solutions,
                              std::string (*input)(const std::string&) = Unchanged,
                              std::string (*output)(const std::string&) = Unchanged);

} // namespace tarvex
