// Block sizes for AVX-512 (32 vector registers of 8 doubles): an 8 x 16 tile
// of accumulators held in registers through all steps of a panel. A panel of
// 128 pivots keeps the quotients of a task's columns (128 x 256 doubles) and
// the packed divisors of its rows in the 1 MiB level-2 cache.
#pragma once

#include "core/elimination_blocking.h"

namespace tarvex::avx512 {

inline constexpr int kTileRows = 8;
inline constexpr int kTileColumns = 16;
inline constexpr EliminationBlocking kBlocking{/*panel*/ 128, /*base*/ 16, /*rowChunk*/ 96, /*columnChunk*/ 256,
                                                /*workPerThread*/ 1L << 18};

} // namespace tarvex::avx512
