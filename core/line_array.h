// Arrays of doubles that start on a cache-line boundary. The tile kernels
// read a vector of quotients at every step; in an array from plain new[]
// (16 bytes past a page's start where it is a mapping of its own) every
// 32-byte vector at an odd place and every 64-byte vector spans two cache
// lines, and a load across two lines costs two.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace tarvex {

inline constexpr std::size_t kCacheLine = 64;

struct LineArrayDelete {
    void operator()(double* p) const noexcept { ::operator delete[](p, std::align_val_t{kCacheLine}); }
};

using LineArray = std::unique_ptr<double[], LineArrayDelete>;

// Not initialised, like new double[count]; throws std::bad_alloc.
inline LineArray NewLineArray(std::size_t count)
{
    return LineArray(static_cast<double*>(::operator new[](count * sizeof(double), std::align_val_t{kCacheLine})));
}

} // namespace tarvex
