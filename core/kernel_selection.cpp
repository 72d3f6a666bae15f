#include "core/elimination_kernels.h"

namespace tarvex {

const EliminationKernels& BestKernels()
{
    static const EliminationKernels* const best = [] {
        if (const EliminationKernels* k = Avx512Kernels())
            return k;
        if (const EliminationKernels* k = Avx2Kernels())
            return k;
        return &PlainKernels();
    }();
    return *best;
}

} // namespace tarvex
