// Running tarvex-solve through the shell, as a script runs it, in the
// current folder: its exit status and what it printed.
#pragma once

#include "temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>

struct SolveResult {
    int status;
    std::string out;
    std::string err;
};

// Runs the command line (after the program name); prefix goes before the
// program, e.g. "ulimit -f 1;".
inline SolveResult Solve(const std::string& arguments, const std::string& prefix = "")
{
    const std::string command = prefix + " '" TARVEX_SOLVE "' " + arguments + " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    SolveResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, TempFolder::Read("out.txt"),
                       TempFolder::Read("err.txt")};
    std::filesystem::remove("out.txt");
    std::filesystem::remove("err.txt");
    return result;
}
