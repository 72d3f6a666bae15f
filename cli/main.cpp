#include "cli/solve_command.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

int main(int argc, char** argv)
{
    // A write beyond the file size limit then fails with EFBIG and is reported.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int progress = ::isatty(STDERR_FILENO) ? STDERR_FILENO : -1;
    return tarvex::RunSolveCommand(arguments, stdout, stderr, progress);
}
