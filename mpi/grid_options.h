// The options tarvex-solve-mpi takes beside tarvex-solve's: the shape of the
// process grid and the block size of the distribution. They are taken out of
// the arguments; the rest goes to tarvex-solve's own parser.
#pragma once

#include "mpi/process_grid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarvex {

// How tarvex-solve-mpi tells of itself and of these options in its usage
// line and --help, beside tarvex-solve's (cli/solve_command.h).
inline constexpr char kGridProgram[] = "tarvex-solve-mpi";
inline constexpr char kGridUsage[] = " [-g ROWSxCOLUMNS] [--block-size NB]";
inline constexpr char kGridAbout[] =
    "It runs under mpirun (mpirun -np P tarvex-solve-mpi ...) on a grid of P\n"
    "processes, each holding its blocks of A; the solution file is the one\n"
    "tarvex-solve writes, byte for byte, on any grid.\n";
inline constexpr char kGridOptionHelp[] =
    "  -g, --grid ROWSxCOLUMNS   the process grid, ROWS x COLUMNS = P (default: as\n"
    "                            square as P allows, no more rows than columns)\n"
    "      --block-size NB       rows and columns of a block of the block-cyclic\n"
    "                            distribution (default 64)\n";

inline constexpr std::int64_t kDefaultBlockSize = 64;

struct GridOptions {
    GridShape shape;
    std::int64_t blockSize = kDefaultBlockSize;
    std::vector<std::string> rest; // the arguments for tarvex-solve's parser
    std::string error;             // what is wrong, if anything

    // Takes -g/--grid ("-g 2x2", "-g2x2", "--grid 2x2", "--grid=2x2") and
    // --block-size out of arguments; processes is the count of processes.
    // Arguments after "--" are left alone.
    static GridOptions Parse(const std::vector<std::string>& arguments, int processes);
};

} // namespace tarvex
