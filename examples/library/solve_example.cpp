// Tarvex as a library: a system solved from memory, with two right-hand
// sides at once, then the job of tarvex-solve on files.
//   solve_example                         the system in memory only
//   solve_example MATRIX COLUMN SOLUTION N  ... and then the files
// Build with CMake (find_package(Tarvex), Tarvex::run) or with
//   g++ -std=c++20 solve_example.cpp $(pkg-config --cflags --libs tarvex)
#include <tarvex/core/elimination.h>
#include <tarvex/core/residual.h>
#include <tarvex/run/run_computation.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

// The shortest text that reads back as the same double, in any locale.
std::string Text(double value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

} // namespace

int main(int argc, char** argv)
{
    // A = (2 1; 4 3) with b = (3, 7) and b = (1, 1): x = (1, 1) and (1, -1).
    tarvex::Matrix a(2, 2);
    a.SetAt(0, 0, 2.0);
    a.SetAt(0, 1, 1.0);
    a.SetAt(1, 0, 4.0);
    a.SetAt(1, 1, 3.0);
    tarvex::Matrix b(2, 2);
    b.SetAt(0, 0, 3.0);
    b.SetAt(1, 0, 7.0);
    b.SetAt(0, 1, 1.0);
    b.SetAt(1, 1, 1.0);
    const tarvex::Matrix x = tarvex::ComputeSolution(a, b);
    for (int c = 0; c < x.m_columns; ++c) {
        tarvex::Vector column(2), solution(2);
        for (int r = 0; r < 2; ++r) {
            column.SetAt(r, b.GetAt(r, c));
            solution.SetAt(r, x.GetAt(r, c));
        }
        const double discrepancy = tarvex::SumOfSquares(tarvex::Subtract(tarvex::Multiply(a, solution), column));
        std::printf("x = (%s, %s), discrepancy %s\n", Text(solution.GetAt(0)).c_str(),
                    Text(solution.GetAt(1)).c_str(), Text(discrepancy).c_str());
    }

    if (argc != 5)
        return 0;
    int n = 0;
    const char* end = argv[4] + std::strlen(argv[4]);
    if (std::from_chars(argv[4], end, n).ptr != end) {
        std::fprintf(stderr, "solve_example: the order must be an integer, not \"%s\".\n", argv[4]);
        return 2;
    }
    try {
        // As tarvex-solve reads, solves and writes: one request, one result
        // (x, the discrepancy, the report and its warnings).
        const tarvex::RunResult result = tarvex::Run(tarvex::RunRequest::OfFiles(argv[1], argv[2], argv[3], n));
        std::printf("%s: discrepancy %s\n", argv[3], Text(result.Discrepancy()).c_str());
        for (const tarvex::RunWarning& warning : result.reports.front().warnings)
            std::printf("warning: %s\n", warning.text.c_str());
    } catch (const std::exception& error) {
        // DataFileError names the file and what is wrong with it.
        std::fprintf(stderr, "solve_example: %s\n", error.what());
        return 1;
    }
    return 0;
}
