// Does not compile: 6 columns are not whole AVX2 vectors.
#include "core/kernel_shape.h"

const char* name = tarvex::TileShape<tarvex::InstructionSet::Avx2, 4, 6, 1>::Name();
