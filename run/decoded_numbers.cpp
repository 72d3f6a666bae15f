#include "run/decoded_numbers.h"

#include "core/thread_pool.h"

#include <algorithm>
#include <cstring>

namespace tarvex {

bool DecodedSupply::Fetch(double* targets, std::uint64_t first, std::uint64_t count, int& /* error: none */)
{
    // In parts of a megabyte: one core copies at a fraction of the memory's
    // speed.
    constexpr std::uint64_t kPart = std::uint64_t{1} << 17;
    const long parts = static_cast<long>((count + kPart - 1) / kPart);
    ParallelFor(parts, MaxThreads(), 1, [&](long part) {
        const std::uint64_t start = static_cast<std::uint64_t>(part) * kPart;
        const std::uint64_t size = std::min(kPart, count - start);
        std::memcpy(targets + start, m_numbers.data() + first + start, sizeof(double) * size);
    });
    return true;
}

} // namespace tarvex
