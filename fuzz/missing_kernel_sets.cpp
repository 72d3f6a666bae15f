// The kernel sets left out of the fuzz build, where the processor lacks
// their instruction set: none is offered, as on such a processor.
#include "core/elimination_kernels.h"

namespace tarvex {

#if defined(TARVEX_FUZZ_WITHOUT_AVX2)
const EliminationKernels* Avx2Kernels() { return nullptr; }
#endif
#if defined(TARVEX_FUZZ_WITHOUT_AVX512)
const EliminationKernels* Avx512Kernels() { return nullptr; }
#endif

} // namespace tarvex
