// Block sizes for AVX-512 (32 vector registers of 8 doubles): a 6 x 24 tile
// of accumulators held in registers through all steps of a panel. A panel of
// 128 pivots keeps the quotients of a task's columns (128 x 240 doubles) and
// the packed divisors of its rows in the 1 MiB level-2 cache. Measured on
// Zen 5 (AMD EPYC): 6 x 24 with 2 divided rows about 18 G element updates/s
// on one core, 8 x 16 without about 15.5.
#pragma once

#include "core/elimination_blocking.h"

namespace tarvex::avx512 {

inline constexpr int kTileRows = 6;
inline constexpr int kTileColumns = 24;
// Rows of a tile whose quotients come from the divider, which works beside
// the multiply-add units (Zen 5: an 8-wide division every 4 cycles or so).
inline constexpr int kDividedRows = 2;
inline constexpr EliminationBlocking kBlocking{/*panel*/ 128, /*base*/ 16, /*rowChunk*/ 96, /*columnChunk*/ 256,
                                                /*workPerThread*/ 1L << 18};

} // namespace tarvex::avx512
