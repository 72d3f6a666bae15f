#include "run/interrupt_handlers.h"
#include "cli/solve_command.h"

#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

int main(int argc, char** argv)
{
    tarvex::InstallInterruptHandlers();
    // A write beyond the file size limit then fails with EFBIG and is reported.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
        const int progress = ::isatty(STDERR_FILENO) ? STDERR_FILENO : -1;
        return tarvex::RunSolveCommand(arguments, stdout, stderr, progress);
    } catch (const std::bad_alloc&) {
        std::fputs("tarvex-solve: Out of memory.\n", stderr);
        return tarvex::kExitFailure;
    }
}
