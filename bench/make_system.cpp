// Writes a random dense system for the benchmarks: the matrix file (one row
// per line) and the column file, elements uniform in [-1, 1) in the shortest
// text that reads back exactly.
//   bench_make_system n matrix-file column-file
#include "bench_support.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_make_system n matrix-file column-file\n");
        return 2;
    }
    const int n = bench::OrderOf(argv[1]);
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<char> line(static_cast<std::size_t>(n) * 32 + 2);
    for (int file = 0; file < 2; ++file) {
        std::FILE* out = std::fopen(argv[2 + file], "wb");
        if (!out) {
            std::perror(argv[2 + file]);
            return 1;
        }
        const int rows = n;
        const int columns = file == 0 ? n : 1;
        for (int r = 0; r < rows; ++r) {
            char* p = line.data();
            for (int c = 0; c < columns; ++c) {
                p = std::to_chars(p, line.data() + line.size(), unit(random)).ptr;
                *p++ = c + 1 < columns ? ' ' : '\n';
            }
            std::fwrite(line.data(), 1, static_cast<std::size_t>(p - line.data()), out);
        }
        if (std::fclose(out) != 0) {
            std::perror(argv[2 + file]);
            return 1;
        }
    }
    return 0;
}
