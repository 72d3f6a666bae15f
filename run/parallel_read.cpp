#include "run/parallel_read.h"

#include "run/interrupted_calls.h"

#include "core/thread_pool.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

namespace tarvex {

namespace {

struct Part {
    std::size_t got = 0;
    int error = 0;
};

// The whole of [into, into + size) from offset, or less at the end of the
// file.
Part ReadPart(int file, char* into, std::size_t size, off_t offset)
{
    Part part;
    while (part.got < size) {
        const ssize_t got = RetryOnInterrupt(
            [&] { return ::pread(file, into + part.got, size - part.got, offset + static_cast<off_t>(part.got)); });
        if (got < 0) {
            part.error = errno;
            break;
        }
        if (got == 0)
            break;
        part.got += static_cast<std::size_t>(got);
    }
    return part;
}

} // namespace

std::size_t ReadAt(int file, char* into, std::size_t size, std::uint64_t offset, int& error)
{
    const Part part = ReadPart(file, into, size, static_cast<off_t>(offset));
    error = part.error;
    return part.got;
}

long ReadInParallel(int file, char* into, std::size_t size)
{
    const off_t start = ::lseek(file, 0, SEEK_CUR);
    if (start < 0)
        return -1;
    const std::size_t parts = std::clamp<std::size_t>(size / kParallelReadPart, 1, static_cast<std::size_t>(MaxThreads()));
    const std::size_t partSize = (size + parts - 1) / parts;
    std::vector<Part> read(parts);
    ParallelFor(static_cast<long>(parts), static_cast<int>(parts), 1, [&](long i) {
        const std::size_t first = static_cast<std::size_t>(i) * partSize;
        const std::size_t length = std::min(partSize, size - first);
        read[static_cast<std::size_t>(i)] = ReadPart(file, into + first, length, start + static_cast<off_t>(first));
    });
    // The bytes up to the first part that ended early: the end of the file
    // (a file that grew meanwhile is read on from there next time).
    std::size_t total = 0;
    for (std::size_t i = 0; i < parts; ++i) {
        const std::size_t length = std::min(partSize, size - i * partSize);
        if (read[i].error != 0) {
            errno = read[i].error;
            return -1;
        }
        total += read[i].got;
        if (read[i].got < length)
            break;
    }
    if (::lseek(file, start + static_cast<off_t>(total), SEEK_SET) < 0)
        return -1;
    return static_cast<long>(total);
}

const char* FindInParallel(const char* first, std::size_t size, char byte)
{
    const std::size_t parts = std::clamp<std::size_t>(size / kParallelReadPart, 1, static_cast<std::size_t>(MaxThreads()));
    if (parts == 1)
        return static_cast<const char*>(std::memchr(first, byte, size));
    const std::size_t partSize = (size + parts - 1) / parts;
    std::vector<const char*> found(parts, nullptr);
    ParallelFor(static_cast<long>(parts), static_cast<int>(parts), 1, [&](long i) {
        const std::size_t from = static_cast<std::size_t>(i) * partSize;
        found[static_cast<std::size_t>(i)] =
            static_cast<const char*>(std::memchr(first + from, byte, std::min(partSize, size - from)));
    });
    for (const char* at : found)
        if (at != nullptr)
            return at;
    return nullptr;
}

} // namespace tarvex
