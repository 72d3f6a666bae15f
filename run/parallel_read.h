// Reading a large part of a regular file with several threads: one read(2)
// stream copies from the page cache at the speed of one core, which alone
// holds up the threads that parse what it brings. Here each thread copies
// its own part with pread(2).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvex {

// Bytes a thread gets at least: below that a single read is as fast.
inline constexpr std::size_t kParallelReadPart = std::size_t{1} << 20;

// Reads [into, into + size) from the file at offset with pread(2), in as
// many calls as it takes; returns the bytes read, fewer only at the end of
// the file. A failing call leaves its errno in error (else 0).
std::size_t ReadAt(int file, char* into, std::size_t size, std::uint64_t offset, int& error);

// Reads up to size bytes from the file's position into `into`, as one
// read(2) would on a regular file: returns the bytes read (fewer only at the
// end of the file, 0 there) and moves the position past them, or -1 with
// errno when a part cannot be read (the position is then where it was).
// Interrupted calls are made again.
long ReadInParallel(int file, char* into, std::size_t size);

// The first byte equal to `byte` in [first, first + size), or null: like
// memchr, with several threads looking at parts of a large range.
const char* FindInParallel(const char* first, std::size_t size, char byte);

} // namespace tarvex
