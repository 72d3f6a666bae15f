#include "core/array_memory.h"

#include "core/thread_pool.h"

#include <algorithm>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace tarvex {

namespace {

// Arrays smaller than this are left to the first writes and to free().
// The allocator (glibc's, for one) keeps blocks of up to some tens of
// megabytes in its own heap, whose pages stay mapped when a block is freed
// and serve the next one of its size without a fault: giving them back would
// make a program that solves one such system after another map them again
// each time. Larger blocks are mapped fresh and unmapped when freed.
constexpr std::size_t kLargeArrayBytes = std::size_t{64} << 20;

// The whole pages inside [data, data + count), cut into parts for the
// threads, and the work on each part. Nothing outside the array is touched:
// the allocator's own bytes around it stay as they are.
template <typename Work>
void ForEachPart(double* data, std::size_t count, Work work)
{
    const std::size_t bytes = count * sizeof(double);
    if (data == nullptr || bytes < kLargeArrayBytes)
        return;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const std::uintptr_t page = pageSize > 0 ? static_cast<std::uintptr_t>(pageSize) : 4096;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) / page * page;
    if (end <= begin)
        return;
    // A few parts per thread, so that a thread that loses its processor
    // holds up the others little; large enough that a system call is
    // nothing beside the pages it maps or gives back.
    const int threads = MaxThreads();
    const std::uintptr_t wanted = (end - begin) / (4 * static_cast<std::uintptr_t>(threads));
    const std::uintptr_t part =
        std::clamp<std::uintptr_t>(wanted / page * page, std::uintptr_t{1} << 20, std::uintptr_t{8} << 20);
    const long parts = static_cast<long>((end - begin + part - 1) / part);
    ParallelFor(parts, threads, 1, [&](long i) {
        const std::uintptr_t first = begin + static_cast<std::uintptr_t>(i) * part;
        work(reinterpret_cast<void*>(first), static_cast<std::size_t>(std::min(part, end - first)));
    });
}

} // namespace

double* AllocateArray(std::size_t count)
{
    // new[] throws std::bad_alloc rather than returning null.
    double* data = new double[count];
#ifdef MADV_POPULATE_WRITE
    // Maps the pages as writing them would, without a fault for each. Where
    // the kernel does not know the request (before Linux 5.14), or the
    // threads cannot be had, nothing is done and the first writes map them.
    try {
        ForEachPart(data, count, [](void* first, std::size_t size) { ::madvise(first, size, MADV_POPULATE_WRITE); });
    } catch (...) {
    }
#endif
    return data;
}

void ReleaseArray(double* data, std::size_t count) noexcept
{
    // The values are no longer wanted: their pages go back to the system
    // (and read as zeros should they be written again), so that free()
    // has only the empty mapping left to remove.
    try {
        ForEachPart(data, count, [](void* first, std::size_t size) { ::madvise(first, size, MADV_DONTNEED); });
    } catch (...) {
    }
    delete[] data;
}

} // namespace tarvex
