// tarvex-solve-mpi: tarvex-solve on a grid of MPI processes. Rank 0 runs
// the command as tarvex-solve does (the same options, messages and exit
// statuses, under its own name, with the grid's options beside them) and
// the other processes take part in its run.
#include "cli/solve_command.h"
#include "cli/solve_option_table.h"
#include "mpi/grid_options.h"
#include "mpi/grid_run.h"
#include "mpi/process_grid.h"
#include "run/interrupt_handlers.h"

#include <mpi.h>

#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

int main(int argc, char** argv)
{
    MPI_Init(&argc, &argv);
    int rank = 0;
    int size = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    tarvex::InstallInterruptHandlers();
    std::signal(SIGXFSZ, SIG_IGN);

    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const tarvex::GridOptions options = tarvex::GridOptions::Parse(arguments, size);
    tarvex::SolveProgram program;
    program.name = tarvex::kGridProgram;
    program.usage = tarvex::kGridUsage;
    program.about = tarvex::kGridAbout;
    program.optionHelp = tarvex::kGridOptionHelp;
    if (!options.error.empty()) {
        // As tarvex-solve tells a wrong command line.
        if (rank == 0) {
            std::fputs((program.name + ": " + options.error + "\n").c_str(), stderr);
            std::fputs(tarvex::SolveUsage(program.name, program.usage).c_str(), stderr);
            std::fputs(("Try '" + program.name + " --help' for more.\n").c_str(), stderr);
        }
        MPI_Finalize();
        return rank == 0 ? tarvex::kExitUsage : tarvex::kExitSuccess;
    }

    int status = tarvex::kExitSuccess;
    {
        const tarvex::ProcessGrid grid(options.shape);
        const tarvex::GridRun run(grid, options.blockSize);
        if (rank == 0) {
            try {
                const int progress = ::isatty(STDERR_FILENO) ? STDERR_FILENO : -1;
                status = tarvex::RunSolveCommand(options.rest, stdout, stderr, progress, run, program);
            } catch (const std::bad_alloc&) {
                std::fputs((program.name + ": Out of memory.\n").c_str(), stderr);
                status = tarvex::kExitFailure;
            }
            std::fflush(stdout);
            run.Finish();
        } else {
            run.Serve();
        }
    }
    MPI_Finalize();
    return status;
}
