#include "core/kernel_registry.h"

#include "core/kernel_shape.h"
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
        if (request == std::string_view(IsaName(k->isa)))
            sets.push_back(k);
    return sets;
}

std::string UnknownKernelsMessage(std::string_view request)
{
    std::string isas;
    std::string sets;
    std::string others;
    InstructionSet last = InstructionSet::Plain;
    for (const EliminationKernels* k : AllKernelSets()) {
        const bool runs = InstructionSetRuns(k->isa);
        std::string& list = runs ? sets : others;
        list += (list.empty() ? "" : ", ") + std::string(k->name);
        if (runs && (isas.empty() || k->isa != last))
            isas += (isas.empty() ? "" : ", ") + std::string(IsaName(k->isa));
        if (runs)
            last = k->isa;
    }
    std::string message = "TARVEX_KERNELS=\"" + std::string(request) +
                          "\" names no kernel set this processor runs; it runs " + isas +
                          " (every set of an instruction set) or one set: " + sets;
    if (!others.empty())
        message += "; built in but not run by this processor: " + others;
    return message + ".";
}

} // namespace tarvex
