// Block sizes for AVX2 + FMA (16 vector registers of 4 doubles): a 4 x 8
// tile of accumulators, the quotients of one step and the divisors of one
// row stay in registers through all steps of a panel.
#pragma once

#include "core/elimination_blocking.h"

namespace tarvex::avx2 {

inline constexpr int kTileRows = 4;
inline constexpr int kTileColumns = 8;
inline constexpr EliminationBlocking kBlocking{/*panel*/ 128, /*base*/ 16, /*rowChunk*/ 96, /*columnChunk*/ 256,
                                                /*workPerThread*/ 1L << 18};

} // namespace tarvex::avx2
