#include "core/kernel_registry.h"

#include "core/kernel_tables.h"

namespace tarvex {

bool InstructionSetRuns(InstructionSet isa)
{
    switch (isa) {
    case InstructionSet::Plain:
        return true;
#ifdef TARVEX_HAVE_X86_KERNELS
    case InstructionSet::Avx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case InstructionSet::Avx512:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#endif
    default:
        return false;
    }
}

namespace {

std::string_view IsaName(InstructionSet isa)
{
    switch (isa) {
    case InstructionSet::Avx2:
        return "avx2";
    case InstructionSet::Avx512:
        return "avx512";
    default:
        return "plain";
    }
}

} // namespace

const std::vector<const EliminationKernels*>& AllKernelSets()
{
    static const std::vector<const EliminationKernels*> sets = [] {
        std::vector<const EliminationKernels*> all;
        for (const auto table : {PlainKernelSets(), Avx2KernelSets(), Avx512KernelSets()})
            for (const EliminationKernels& k : table)
                all.push_back(&k);
        return all;
    }();
    return sets;
}

const std::vector<const EliminationKernels*>& RunnableKernelSets()
{
    static const std::vector<const EliminationKernels*> sets = [] {
        std::vector<const EliminationKernels*> runnable;
        for (const EliminationKernels* k : AllKernelSets())
            if (InstructionSetRuns(k->isa))
                runnable.push_back(k);
        return runnable;
    }();
    return sets;
}

const EliminationKernels& PlainKernels() { return PlainKernelSets().front(); }

const EliminationKernels& DefaultKernels()
{
    // The list runs from the narrowest instruction set to the widest.
    const EliminationKernels* best = &PlainKernels();
    for (const EliminationKernels* k : RunnableKernelSets())
        if (k->isa > best->isa)
            best = k;
    return *best;
}

const EliminationKernels* FindKernels(std::string_view name)
{
    for (const EliminationKernels* k : RunnableKernelSets())
        if (name == k->name)
            return k;
    return nullptr;
}

std::vector<const EliminationKernels*> RequestedKernelSets(std::string_view request)
{
    if (const EliminationKernels* k = FindKernels(request))
        return {k};
    std::vector<const EliminationKernels*> sets;
    for (const EliminationKernels* k : RunnableKernelSets())
        if (request == IsaName(k->isa))
            sets.push_back(k);
    return sets;
}

} // namespace tarvex
