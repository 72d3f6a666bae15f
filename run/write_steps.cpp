#include "run/write_steps.h"

#include <atomic>

namespace tarvex {

namespace {

std::atomic<WriteStepHook> g_hook{nullptr};

} // namespace

void SetWriteStepHook(WriteStepHook hook) { g_hook.store(hook); }

void ReachWriteStep(WriteStep step)
{
    if (const WriteStepHook hook = g_hook.load())
        hook(step);
}

} // namespace tarvex
