// What the run's large matrices cost beside the elimination: making one
// (the identity, or one left unset for the reader, which then writes every
// element), copying one (the elimination's working copy) and freeing one,
// Matrix against the same steps on a plain new[] array (its pages mapped
// as the threads first write them, freed by delete[] on one thread), timed
// in one run in alternating order so that the ratios hold on a noisy
// machine.
//   bench_matrix_memory [n ...]       (default 4000 10000)
#include "bench_support.h"
#include "core/matrix.h"
#include "core/thread_pool.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using bench::Clock;
using bench::Seconds;

// Writes count elements in chunks over the threads, as the reader does:
// value(i), or a copy of source.
template <typename Value>
void WriteInParallel(double* target, std::size_t count, Value value)
{
    constexpr std::size_t kChunk = std::size_t{1} << 16;
    const long chunks = static_cast<long>((count + kChunk - 1) / kChunk);
    tarvex::ParallelFor(chunks, tarvex::MaxThreads(), 1, [&](long c) {
        const std::size_t end = std::min(count, static_cast<std::size_t>(c + 1) * kChunk);
        for (std::size_t i = static_cast<std::size_t>(c) * kChunk; i < end; ++i)
            target[i] = value(i);
    });
}

struct Times {
    double identity = 1e300, fill = 1e300, copy = 1e300, free = 1e300;
    void Keep(const Times& t)
    {
        identity = std::min(identity, t.identity);
        fill = std::min(fill, t.fill);
        copy = std::min(copy, t.copy);
        free = std::min(free, t.free);
    }
};

const auto kValue = [](std::size_t i) { return static_cast<double>(i & 1023) - 0.5; };

// An n x n array on new[] alone, written by the threads as Matrix writes.
struct PlainArray {
    std::size_t count;
    std::unique_ptr<double[]> data;

    PlainArray(int n, bool identity)
        : count(static_cast<std::size_t>(n) * static_cast<std::size_t>(n)), data(new double[count])
    {
        if (identity)
            WriteInParallel(data.get(), count, [n](std::size_t i) { return i / n == i % n ? 1.0 : 0.0; });
    }
    PlainArray(const PlainArray& source) : count(source.count), data(new double[count])
    {
        const double* from = source.data.get();
        WriteInParallel(data.get(), count, [from](std::size_t i) { return from[i]; });
    }
    double* Data() { return data.get(); }
};

struct MatrixArray {
    tarvex::Matrix matrix;

    MatrixArray(int n, bool identity)
        : matrix(identity ? tarvex::Matrix(n, n) : tarvex::Matrix(n, n, tarvex::Matrix::Unset{}))
    {
    }
    double* Data() { return matrix.m_data; }
};

// The steps on arrays of one kind: the identity made, an array left unset
// and written, a copy of it made, and the copy freed.
template <typename Array>
Times Steps(int n)
{
    const std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    Times t;
    Clock::time_point start = Clock::now();
    auto identity = std::make_unique<Array>(n, true);
    t.identity = Seconds(start);
    identity.reset();
    start = Clock::now();
    auto read = std::make_unique<Array>(n, false);
    WriteInParallel(read->Data(), count, kValue);
    t.fill = Seconds(start);
    start = Clock::now();
    auto copy = std::make_unique<Array>(*read);
    t.copy = Seconds(start);
    read.reset();
    start = Clock::now();
    copy.reset();
    t.free = Seconds(start);
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<int> orders = bench::Orders(argc, argv, {4000, 10000});

    std::printf("threads: %d; best of 5 runs each, in alternating order; s for plain new[] / Matrix\n",
                tarvex::MaxThreads());
    std::printf("%6s %19s %19s %19s %19s\n", "n", "identity", "unset + written", "copy", "free");
    for (const int n : orders) {
        Times plain, matrix;
        for (int repeat = 0; repeat < 5; ++repeat) {
            if (repeat % 2 == 0) {
                plain.Keep(Steps<PlainArray>(n));
                matrix.Keep(Steps<MatrixArray>(n));
            } else {
                matrix.Keep(Steps<MatrixArray>(n));
                plain.Keep(Steps<PlainArray>(n));
            }
        }
        std::printf("%6d %9.3f / %7.3f %9.3f / %7.3f %9.3f / %7.3f %9.3f / %7.3f\n", n, plain.identity,
                    matrix.identity, plain.fill, matrix.fill, plain.copy, matrix.copy, plain.free, matrix.free);
    }
    return 0;
}
