#include "core/kernel_selection.h"

#include "core/kernel_registry.h"

#include <algorithm>
#include <cstdlib>

namespace tarvex {

namespace {

std::vector<const EliminationKernels*> ProcessCandidates()
{
    if (const char* request = std::getenv("TARVEX_KERNELS")) {
        std::vector<const EliminationKernels*> named = RequestedKernelSets(request);
        if (!named.empty())
            return named;
    }
    // The sets of the widest instruction set: a narrower one does the same
    // work in more instructions, and measuring it would only make the trial
    // longer. The default comes first, as it is taken until a trial chooses.
    const EliminationKernels& preferred = DefaultKernels();
    std::vector<const EliminationKernels*> widest{&preferred};
    for (const EliminationKernels* k : RunnableKernelSets())
        if (k->isa == preferred.isa && k != &preferred)
            widest.push_back(k);
    return widest;
}

} // namespace

KernelChoice::KernelChoice(std::vector<const EliminationKernels*> candidates)
    : candidates_(std::move(candidates)), current_(candidates_.front())
{
    // A single candidate is the choice from the start.
    decided_.store(candidates_.size() == 1, std::memory_order_release);
}

KernelChoice& KernelChoice::ForProcess()
{
    static KernelChoice choice(ProcessCandidates());
    return choice;
}

bool KernelChoice::TrialFits(int n, const EliminationBlocking& blocking) const
{
    if (Decided() || candidates_.size() < 2)
        return false;
    const double slice = static_cast<double>(blocking.rowChunk) * blocking.columnChunk * blocking.panel;
    const double trial = slice * kSamples * static_cast<double>(candidates_.size());
    const double work = static_cast<double>(n) * n * n / 3.0;
    return trial <= 0.02 * work;
}

void KernelChoice::Decide(const std::vector<CandidateRate>& rates)
{
    const CandidateRate* best = nullptr;
    for (const CandidateRate& r : rates)
        if (r.samples > 0 && (best == nullptr || r.updatesPerSecond > best->updatesPerSecond))
            best = &r;
    if (best == nullptr)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (Decided())
        return; // another elimination chose first
    rates_ = rates;
    current_.store(best->kernels, std::memory_order_release);
    decided_.store(true, std::memory_order_release);
}

std::vector<CandidateRate> KernelChoice::Rates() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return rates_;
}

KernelTrial::KernelTrial(KernelChoice& choice) : choice_(choice)
{
    for (const EliminationKernels* k : choice.Candidates())
        rates_.push_back({k, 0.0, 0});
}

void KernelTrial::Record(int candidate, double updates, double seconds)
{
    if (seconds <= 0.0)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    CandidateRate& r = rates_[static_cast<std::size_t>(candidate)];
    r.updatesPerSecond = std::max(r.updatesPerSecond, updates / seconds);
    ++r.samples;
}

bool KernelTrial::Complete() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::all_of(rates_.begin(), rates_.end(),
                       [](const CandidateRate& r) { return r.samples >= KernelChoice::kSamples; });
}

bool KernelTrial::Measured() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::all_of(rates_.begin(), rates_.end(), [](const CandidateRate& r) { return r.samples > 0; });
}

const EliminationKernels& KernelTrial::Finish()
{
    std::vector<CandidateRate> rates;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        rates = rates_;
    }
    choice_.Decide(rates);
    return choice_.Current();
}

const EliminationKernels& BestKernels() { return KernelChoice::ForProcess().Current(); }

} // namespace tarvex
