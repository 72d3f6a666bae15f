// Reading an n x n matrix file (order 3000 unless told) in each format the
// run takes, by the run's own ReadMatrixFile: the text format, NumPy .npy
// (float64, and float32 converted) and Matrix Market (array, and coordinate
// with every element given). Prints the seconds of the best of three reads
// of each and its speed against the text file's, in one run.
//   bench_data_formats [n] [folder]
#include "run/npy_format.h"
#include "run/number_format.h"
#include "run/run_computation.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// The best of three reads of the file, in seconds.
double ReadSeconds(const std::string& path, int n)
{
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const tarvex::Matrix a = tarvex::ReadMatrixFile(path.c_str(), n);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (a.m_rows != n)
            std::exit(1);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 3000;
    const std::string folder = argc > 2 ? argv[2] : "/tmp";
    const std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> a(count);
    for (double& v : a)
        v = unit(random);
    // Each number as the solution file writes it, 15 digits: the text and
    // Matrix Market files hold the same texts.
    std::vector<std::string> texts(count);
    for (std::size_t i = 0; i < count; ++i) {
        texts[i] = tarvex::FormatNumber(a[i], 16);
        a[i] = std::strtod(texts[i].c_str(), nullptr);
    }

    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += texts[i] + ((i + 1) % static_cast<std::size_t>(n) ? " " : "\n");
    const std::string npy = tarvex::NpyHeader(count) + std::string(reinterpret_cast<const char*>(a.data()), 8 * count);
    std::vector<float> single(a.begin(), a.end());
    std::string npy32 = tarvex::NpyHeader(count);
    npy32.replace(npy32.find("<f8"), 3, "<f4");
    npy32 += std::string(reinterpret_cast<const char*>(single.data()), 4 * count);
    std::string array =
        "%%MatrixMarket matrix array real general\n" + std::to_string(n) + " " + std::to_string(n) + "\n";
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r)
            array += texts[static_cast<std::size_t>(r) * n + c] + "\n";
    std::string coordinate = "%%MatrixMarket matrix coordinate real general\n" + std::to_string(n) + " " +
                             std::to_string(n) + " " + std::to_string(count) + "\n";
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            coordinate += std::to_string(r + 1) + " " + std::to_string(c + 1) + " " +
                          texts[static_cast<std::size_t>(r) * n + c] + "\n";

    struct Format {
        const char* name;
        std::string file;
        const std::string* bytes;
    };
    const Format formats[] = {
        {"text", folder + "/tarvex-bench-m.dat", &text},
        {"npy float64", folder + "/tarvex-bench-m.npy", &npy},
        {"npy float32", folder + "/tarvex-bench-m32.npy", &npy32},
        {"Matrix Market array", folder + "/tarvex-bench-array.mtx", &array},
        {"Matrix Market coordinate", folder + "/tarvex-bench-coordinate.mtx", &coordinate},
    };
    std::printf("order %d, %zu numbers\n%-26s %10s %8s %12s\n", n, count, "format", "MB", "seconds", "vs text");
    double textSeconds = 0.0;
    for (const Format& format : formats) {
        WriteFile(format.file, *format.bytes);
        const double seconds = ReadSeconds(format.file, n);
        if (textSeconds == 0.0)
            textSeconds = seconds;
        std::printf("%-26s %10.1f %8.3f %11.2fx\n", format.name, static_cast<double>(format.bytes->size()) / 1e6,
                    seconds, textSeconds / seconds);
        std::remove(format.file.c_str());
    }
    return 0;
}
