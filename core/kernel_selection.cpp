#include "core/kernel_selection.h"

#include "core/kernel_registry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace tarvex {

namespace {

std::vector<const EliminationKernels*> ProcessCandidates()
{
    // A request that names nothing this processor runs is refused: a
    // misspelt name must not quietly measure (or force) other sets.
    if (const char* request = std::getenv("TARVEX_KERNELS"); request && *request) {
        std::vector<const EliminationKernels*> named = RequestedKernelSets(request);
        if (named.empty())
            throw std::invalid_argument(UnknownKernelsMessage(request));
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

double CandidateRate::Best() const { return samples.empty() ? 0.0 : *std::max_element(samples.begin(), samples.end()); }

double CandidateRate::Median() const
{
    if (samples.empty())
        return 0.0;
    std::vector<double> sorted(samples);
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[middle] : 0.5 * (sorted[middle - 1] + sorted[middle]);
}

namespace {

// Slices of the trial that fit in 2% of the work of an elimination of
// order n.
double SliceBudget(int n, const EliminationBlocking& blocking)
{
    const double slice = static_cast<double>(blocking.rowChunk) * blocking.columnChunk * blocking.panel;
    const double work = static_cast<double>(n) * n * n / 3.0;
    return 0.02 * work / slice;
}

} // namespace

bool KernelChoice::TrialFits(int n, const EliminationBlocking& blocking) const
{
    if (Decided() || candidates_.size() < 2)
        return false;
    const double candidates = static_cast<double>(candidates_.size());
    const double slices = kSamples * candidates + kFinalSamples * std::min<double>(kFinalists, candidates);
    return slices <= SliceBudget(n, blocking);
}

int KernelChoice::FinalSamples(int n, const EliminationBlocking& blocking) const
{
    const double candidates = static_cast<double>(candidates_.size());
    const double spare = SliceBudget(n, blocking) - kSamples * candidates;
    const double each = std::floor(spare / std::min<double>(kFinalists, candidates));
    return static_cast<int>(std::clamp<double>(each, kFinalSamples, kMostFinalSamples));
}

std::vector<int> KernelChoice::Finalists(const std::vector<CandidateRate>& rates)
{
    std::vector<int> order;
    for (std::size_t i = 0; i < rates.size(); ++i)
        if (!rates[i].samples.empty())
            order.push_back(static_cast<int>(i));
    const auto best = [&](int i) { return rates[static_cast<std::size_t>(i)].Best(); };
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return best(x) > best(y); });
    order.resize(std::min<std::size_t>(kFinalists, order.size()));
    return order;
}

int KernelChoice::Pick(const std::vector<CandidateRate>& rates)
{
    const bool final = std::any_of(rates.begin(), rates.end(), [](const CandidateRate& r) { return r.finalist; });
    int chosen = -1;
    double median = 0.0;
    for (std::size_t i = 0; i < rates.size(); ++i) {
        const CandidateRate& r = rates[i];
        if (r.samples.empty() || (final && !r.finalist))
            continue;
        if (chosen < 0 || r.Median() > median) {
            chosen = static_cast<int>(i);
            median = r.Median();
        }
    }
    return chosen;
}

void KernelChoice::Decide(const std::vector<CandidateRate>& rates)
{
    const int chosen = Pick(rates);
    if (chosen < 0)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (Decided())
        return; // another elimination chose first
    rates_ = rates;
    current_.store(rates[static_cast<std::size_t>(chosen)].kernels, std::memory_order_release);
    decided_.store(true, std::memory_order_release);
}

std::vector<CandidateRate> KernelChoice::Rates() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return rates_;
}

KernelTrial::KernelTrial(KernelChoice& choice, int finalSamples) : choice_(choice), finalSamples_(finalSamples)
{
    for (const EliminationKernels* k : choice.Candidates())
        rates_.push_back({k, {}, false});
}

int KernelTrial::RoundSlices() const
{
    return round_ == 0 ? CandidateCount() * KernelChoice::kSamples
                       : static_cast<int>(finalists_.size()) * finalSamples_;
}

int KernelTrial::SliceCandidate(int slice) const
{
    if (round_ == 0)
        return slice % CandidateCount();
    // Each pass over the finalists starts one further on, so that no
    // finalist always takes the first slot of a pass (the first chunks of
    // an update find colder caches).
    const int count = static_cast<int>(finalists_.size());
    return finalists_[static_cast<std::size_t>((slice % count + slice / count) % count)];
}

void KernelTrial::Record(int candidate, double updates, double seconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++recorded_;
    if (seconds > 0.0) // a clock too coarse for the slice gives no rate
        rates_[static_cast<std::size_t>(candidate)].samples.push_back(updates / seconds);
}

bool KernelTrial::RoundComplete() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return recorded_ >= RoundSlices();
}

bool KernelTrial::NextRound()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (round_ != 0)
        return false;
    finalists_ = KernelChoice::Finalists(rates_);
    for (const int i : finalists_)
        rates_[static_cast<std::size_t>(i)].finalist = true;
    if (finalists_.size() < 2)
        return false;
    round_ = 1;
    recorded_ = 0;
    return true;
}

bool KernelTrial::Measured() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::all_of(rates_.begin(), rates_.end(), [](const CandidateRate& r) { return !r.samples.empty(); });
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

} // namespace tarvex
