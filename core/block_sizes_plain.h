// Block sizes for the plain kernels (no vector instructions assumed).
#pragma once

#include "core/elimination_blocking.h"

namespace tarvex::plain {

inline constexpr int kTileRows = 4;
inline constexpr int kTileColumns = 8;
inline constexpr EliminationBlocking kBlocking{/*panel*/ 64, /*base*/ 16, /*rowChunk*/ 64, /*columnChunk*/ 256,
                                                /*workPerThread*/ 1L << 18};

} // namespace tarvex::plain
