// Block sizes for AVX2 + FMA (16 vector registers of 4 doubles): a 6 x 8
// tile of accumulators, the quotients of one step and the divisors of one
// row stay in registers through all steps of a panel. Measured on Zen 5 with
// AVX2 only: 6 x 8 with 2 divided rows about 7 G element updates/s on one
// core, 4 x 8 without about 5.7. (A processor with a slower divider wants
// fewer divided rows.)
#pragma once

#include "core/elimination_blocking.h"

namespace tarvex::avx2 {

inline constexpr int kTileRows = 6;
inline constexpr int kTileColumns = 8;
// Rows of a tile whose quotients come from the divider.
inline constexpr int kDividedRows = 2;
inline constexpr EliminationBlocking kBlocking{/*panel*/ 128, /*base*/ 16, /*rowChunk*/ 96, /*columnChunk*/ 256,
                                                /*workPerThread*/ 1L << 18};

} // namespace tarvex::avx2
