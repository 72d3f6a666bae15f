#include "run/run_memory.h"

#include "run/matrix_passes.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

namespace tarvex {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// a * b + c, saturating.
std::uint64_t MultiplyAdd(std::uint64_t a, std::uint64_t b, std::uint64_t c)
{
    if (a != 0 && b > (kMax - c) / a)
        return kMax;
    return a * b + c;
}

std::optional<std::uint64_t> Digits(const char* first, const char* last)
{
    std::uint64_t value = 0;
    const std::from_chars_result r = std::from_chars(first, last, value);
    if (r.ec != std::errc() || r.ptr == first)
        return std::nullopt;
    return value;
}

// A count of bytes written whole: digits ("23100000000") or a decimal number
// ("23.1e9", rounded down to a byte). None for anything else, also for a
// figure with text after it, which must not be taken for its first digits.
std::optional<std::uint64_t> Bytes(const char* first, const char* last)
{
    std::uint64_t whole = 0;
    if (const std::from_chars_result r = std::from_chars(first, last, whole); r.ec == std::errc() && r.ptr == last)
        return whole;
    double value = 0;
    const std::from_chars_result r = std::from_chars(first, last, value);
    if (r.ec != std::errc() || r.ptr != last || !(value >= 0))
        return std::nullopt;
    return value >= 0x1p64 ? kMax : static_cast<std::uint64_t>(value);
}

// "57.6": bytes in gigabytes of 10^9, rounded to one decimal.
std::string Gigabytes(std::uint64_t bytes)
{
    const std::uint64_t tenths = bytes / 100000000 + (bytes % 100000000 >= 50000000 ? 1 : 0);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

} // namespace

std::uint64_t RunMemoryNeeded(int order, std::size_t rightHandSides, bool keepsCopy)
{
    const std::uint64_t n = order < 0 ? 0 : static_cast<std::uint64_t>(order);
    // The array the elimination works in, and A kept as read or a band of
    // it read again.
    const std::uint64_t squares = MultiplyAdd(n, n, 0);
    const std::uint64_t second = keepsCopy ? squares : PassBandElements(order);
    const std::uint64_t matrices = MultiplyAdd(8, squares, 0) > kMax - MultiplyAdd(8, second, 0)
                                       ? kMax
                                       : MultiplyAdd(8, squares, 0) + MultiplyAdd(8, second, 0);
    // Eight vectors of n per right-hand side, eight more for the matrix.
    const std::uint64_t vectors = MultiplyAdd(8 * n, 8 * static_cast<std::uint64_t>(rightHandSides) + 8, 0);
    return vectors > kMax - matrices ? kMax : matrices + vectors;
}

std::optional<std::uint64_t> AvailableMemory()
{
    if (const char* figure = std::getenv("TARVEX_AVAILABLE_MEMORY")) {
        if (const std::optional<std::uint64_t> bytes = Bytes(figure, figure + std::strlen(figure)))
            return bytes;
    }
    std::FILE* info = std::fopen("/proc/meminfo", "re");
    if (!info)
        return std::nullopt;
    std::optional<std::uint64_t> available;
    char line[256];
    constexpr char kKey[] = "MemAvailable:";
    while (std::fgets(line, sizeof line, info)) {
        if (std::strncmp(line, kKey, sizeof kKey - 1) != 0)
            continue;
        const char* p = line + sizeof kKey - 1;
        while (*p == ' ' || *p == '\t')
            ++p;
        const char* q = p;
        while (*q >= '0' && *q <= '9')
            ++q;
        if (const std::optional<std::uint64_t> kilobytes = Digits(p, q))
            available = MultiplyAdd(*kilobytes, 1024, 0);
        break;
    }
    std::fclose(info);
    return available;
}

std::string MemoryShortText(int order, std::uint64_t needed, std::uint64_t available)
{
    return "order " + std::to_string(order) + " needs " + Gigabytes(needed) +
           " GB for A and its copy; this machine has " + Gigabytes(available) + " GB available";
}

RunFailure CheckRunMemory(int order, std::size_t rightHandSides, bool keepsCopy, std::optional<std::uint64_t> available)
{
    if (!available)
        available = AvailableMemory();
    const std::uint64_t needed = RunMemoryNeeded(order, rightHandSides, keepsCopy);
    if (!available || needed <= *available)
        return std::nullopt;
    return DataFileFailure(MemoryShortText(order, needed, *available));
}

} // namespace tarvex
