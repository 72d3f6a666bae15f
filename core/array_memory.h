// Memory for the large arrays of Matrix. A fresh block from the system is
// mapped page by page as it is first written, and given back page by page
// when it is freed; at 800 MB (order 10000) each costs the kernel more than
// copying the data does, and done by one thread it holds up the run. Here
// both are shared out over the core's threads (core/thread_pool.h), in
// parts of the array that each thread asks the kernel for on its own.
#pragma once

#include <cstddef>

namespace tarvex {

// count doubles with their pages mapped, their values not set. Throws
// std::bad_alloc when the memory cannot be had, leaving nothing behind.
double* AllocateArray(std::size_t count);

// Frees an array of AllocateArray (null is passed over); its pages are
// given back to the system side by side first. Never throws.
void ReleaseArray(double* data, std::size_t count) noexcept;

} // namespace tarvex
