#include "run/run_computation.h"

namespace tarvex {

int g_dimension = 0;

// Placeholder until the data-file readers land.
float RunComputation(const char*, const char*, const char*, int dimension)
{
    g_dimension = dimension;
    throw DataFileError("The run is not built yet.");
}

} // namespace tarvex
