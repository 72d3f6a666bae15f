// Does not compile: 5 rows do not divide a packed block of 24.
#include "core/kernel_shape.h"

const char* name = tarvex::TileShape<tarvex::InstructionSet::Avx2, 5, 8, 1>::Name();
