// Does not compile: a tile of 4 rows cannot divide all 4.
#include "core/kernel_shape.h"

const char* name = tarvex::TileShape<tarvex::InstructionSet::Avx512, 4, 24, 4>::Name();
