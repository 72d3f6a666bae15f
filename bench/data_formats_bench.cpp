// Reading an n x n matrix file (order 3000 unless told) in each format the
// run takes, by the run's own ReadMatrixFile: the text format, NumPy .npy
// (float64, and float32 converted) and Matrix Market (array, and coordinate
// with every element given), all holding the same numbers. The formats are
// read in turn, round after round, so that a change in the machine's load
// falls on all of them alike; prints the median seconds of each and its
// speed against the text file's, on all threads and then on one.
//   bench_data_formats [n] [folder] [rounds]
#include "run/npy_format.h"
#include "run/number_format.h"
#include "run/run_computation.h"

#include "core/thread_pool.h"

#include <algorithm>
#include <chrono>
#include <charconv>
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

// One read of the file, in seconds; the matrix read must be `expected`.
double ReadSeconds(const std::string& path, int n, const std::vector<double>& expected)
{
    const auto start = std::chrono::steady_clock::now();
    const tarvex::Matrix a = tarvex::ReadMatrixFile(path.c_str(), n);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (a.m_rows != n || !std::equal(expected.begin(), expected.end(), a.m_data)) {
        std::fprintf(stderr, "%s is not read as the matrix written\n", path.c_str());
        std::exit(1);
    }
    return seconds;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 3000;
    const std::string folder = argc > 2 ? argv[2] : "/tmp";
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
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
        std::from_chars(texts[i].data(), texts[i].data() + texts[i].size(), a[i]);
    }

    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += texts[i] + ((i + 1) % static_cast<std::size_t>(n) ? " " : "\n");
    const std::string npy = tarvex::NpyHeader(count) + std::string(reinterpret_cast<const char*>(a.data()), 8 * count);
    std::vector<float> single(a.begin(), a.end());
    const std::vector<double> widened(single.begin(), single.end());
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
        const std::vector<double>* matrix; // as read
    };
    const Format formats[] = {
        {"text", folder + "/tarvex-bench-m.dat", &text, &a},
        {"npy float64", folder + "/tarvex-bench-m.npy", &npy, &a},
        {"npy float32", folder + "/tarvex-bench-m32.npy", &npy32, &widened},
        {"Matrix Market array", folder + "/tarvex-bench-array.mtx", &array, &a},
        {"Matrix Market coordinate", folder + "/tarvex-bench-coordinate.mtx", &coordinate, &a},
    };
    for (const Format& format : formats)
        WriteFile(format.file, *format.bytes);
    const int allThreads = tarvex::MaxThreads();
    std::printf("order %d, %zu numbers, median of %d rounds of reads in turn\n", n, count, rounds);
    for (const int threads : {allThreads, 1}) {
        tarvex::SetMaxThreads(threads);
        std::vector<std::vector<double>> seconds(std::size(formats));
        for (int round = 0; round < rounds; ++round)
            for (std::size_t f = 0; f < std::size(formats); ++f)
                seconds[f].push_back(ReadSeconds(formats[f].file, n, *formats[f].matrix));
        std::printf("%d thread%s\n%-26s %10s %8s %12s\n", threads, threads == 1 ? "" : "s", "format", "MB", "seconds",
                    "vs text");
        const double textSeconds = Median(seconds[0]);
        for (std::size_t f = 0; f < std::size(formats); ++f) {
            const double median = Median(seconds[f]);
            std::printf("%-26s %10.1f %8.4f %11.2fx\n", formats[f].name,
                        static_cast<double>(formats[f].bytes->size()) / 1e6, median, textSeconds / median);
        }
    }
    tarvex::SetMaxThreads(0);
    for (const Format& format : formats)
        std::remove(format.file.c_str());
    return 0;
}
