// Throughput of NumberReader and NumberWriter: writes a file of random
// numbers (about 100 MB unless a size in MB is given), reads it back by Read
// (one thread) and by ReadMany (all threads, then one), and prints MB/s for
// each pass and for a bare read(2) pass over the same file as the ceiling.
//   bench_number_io [MB] [folder]
#include "run/number_reader.h"
#include "run/number_writer.h"

#include "core/thread_pool.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv)
{
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 100.0;
    const std::string folder = argc > 2 ? argv[2] : "/tmp";
    const std::string path = folder + "/tarvex-bench-numbers.dat";

    // 10000 numbers per line, mixed magnitudes, as a solver writes them.
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> values(1 << 16);
    for (double& v : values)
        v = unit(random) * (random() % 4 == 0 ? 1e-7 : 1.0) * 100;
    const auto writeStart = std::chrono::steady_clock::now();
    std::size_t written = 0;
    {
        tarvex::NumberWriter writer(path.c_str());
        writer.SetPrecision(16);
        while (written < megabytes * 1e6 / 18) {
            writer.Write(values[written % values.size()]);
            writer.WriteText(++written % 10000 ? " " : "\n");
        }
        writer.Close();
        if (writer.IsFailed()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    const double writeSeconds = Seconds(writeStart);
    struct stat info;
    ::stat(path.c_str(), &info);
    const double size = static_cast<double>(info.st_size) / 1e6;

    auto start = std::chrono::steady_clock::now();
    {
        const int file = ::open(path.c_str(), O_RDONLY);
        std::vector<char> buffer(1 << 20);
        unsigned sum = 0;
        for (ssize_t n; (n = ::read(file, buffer.data(), buffer.size())) > 0;)
            sum += static_cast<unsigned char>(buffer[static_cast<std::size_t>(n) - 1]);
        ::close(file);
        std::printf("bare read(2):  %8.1f MB/s (%u)\n", size / Seconds(start), sum);
    }

    start = std::chrono::steady_clock::now();
    tarvex::NumberReader reader(path.c_str());
    double value = 0, sum = 0;
    std::size_t count = 0;
    while (reader.Read(value)) {
        sum += value;
        ++count;
    }
    const double readSeconds = Seconds(start);
    std::printf("NumberReader:  %8.1f MB/s, %zu numbers, %.1f ns each (sum %g)\n", size / readSeconds, count,
                readSeconds * 1e9 / static_cast<double>(count), sum);

    // The bulk read the run uses, on all threads and on one.
    std::vector<double> targets(count);
    for (const int threads : {tarvex::MaxThreads(), 1}) {
        tarvex::SetMaxThreads(threads);
        start = std::chrono::steady_clock::now();
        tarvex::NumberReader bulk(path.c_str());
        const std::uint64_t got = bulk.ReadMany(targets.data(), count);
        const double bulkSeconds = Seconds(start);
        double bulkSum = 0;
        for (std::uint64_t i = 0; i < got; ++i)
            bulkSum += targets[i];
        std::printf("ReadMany:      %8.1f MB/s on %d thread%s, %llu numbers (sum %g)\n", size / bulkSeconds, threads,
                    threads == 1 ? "" : "s", static_cast<unsigned long long>(got), bulkSum);
    }
    std::printf("NumberWriter:  %8.1f MB/s, %zu numbers\n", size / writeSeconds, written);
    std::printf("file:          %8.1f MB\n", size);
    ::unlink(path.c_str());
    return count == written ? 0 : 1;
}
