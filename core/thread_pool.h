// The core's worker threads: a parallel loop over independent indices.
//
// Work is split only where the pieces are independent (rows, tiles, chunks
// of memory), and every element sees the same operations in the same order
// whichever thread takes it, so results never depend on the thread count.
//
// Plain std::thread underneath: the library needs no extra run-time or
// compiler flag from the programs that link it.
#pragma once

#include <utility>

namespace tarvex {

// Threads a parallel loop uses at most: the first value of OMP_NUM_THREADS
// when it holds a positive number, otherwise the processors available.
int MaxThreads();

// Overrides MaxThreads (tests, front ends); 0 or less restores the default.
void SetMaxThreads(int count);

// 0 on the thread that started the loop, 1 .. threads - 1 on its helpers:
// an index for per-thread scratch space, valid inside a loop body.
int CurrentWorker();

namespace detail {
using LoopBody = void (*)(void* context, long index);
void RunParallel(long count, int threads, long chunk, LoopBody body, void* context);
} // namespace detail

// Calls body(i) for every i in [0, count), on up to `threads` threads
// (capped by MaxThreads), handing out `chunk` consecutive indices at a
// time. Returns when every call has returned. A loop started from inside
// another runs on the calling thread alone. Indices are handed out in
// increasing order, each to a thread that goes on to call it, so a body
// that does not throw may wait for the calls of lower indices to get
// somewhere (run/side_by_side_read.cpp does).
//
// A helper thread that the system cannot start (no memory for its stack, a
// limit on threads) is done without: the loop runs on the threads there are,
// down to the calling thread alone, with the same results. A body that
// throws stops the loop: no index is started after that, every thread ends
// the call it is in, and then the first exception thrown reaches the caller.
template <typename Body>
void ParallelFor(long count, int threads, long chunk, Body&& body)
{
    auto call = [](void* context, long index) { (*static_cast<std::remove_reference_t<Body>*>(context))(index); };
    detail::RunParallel(count, threads, chunk, call, const_cast<void*>(static_cast<const void*>(&body)));
}

} // namespace tarvex
