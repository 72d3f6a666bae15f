// Which kernel set the process uses, chosen by measuring the candidates on
// the running processor, as FFTW's planner does: the first elimination large
// enough hands slices of its trailing updates to the candidates in turn,
// times them, and the fastest takes the rest of the work and every later
// elimination of the process. The results are the same whichever set does
// the work, so the choice never changes a bit. Smaller eliminations, before
// any choice, take DefaultKernels().
//
// TARVEX_KERNELS (read once) narrows the candidates: a set's full name
// forces that set, an instruction set's name ("plain", "avx2", "avx512")
// measures its sets only. A name this processor runs no set of is ignored.
#pragma once

#include "core/elimination_blocking.h"
#include "core/elimination_kernels.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace tarvex {

// What a trial found for one candidate.
struct CandidateRate {
    const EliminationKernels* kernels;
    double updatesPerSecond; // per thread: the best of its samples
    int samples;
};

class KernelChoice {
public:
    explicit KernelChoice(std::vector<const EliminationKernels*> candidates);

    // The process's choice, its candidates taken from TARVEX_KERNELS or,
    // without it, the sets of the widest instruction set this processor
    // runs.
    static KernelChoice& ForProcess();

    // The chosen set, or the default among the candidates until one is chosen.
    const EliminationKernels& Current() const { return *current_.load(std::memory_order_acquire); }
    bool Decided() const { return decided_.load(std::memory_order_acquire); }
    const std::vector<const EliminationKernels*>& Candidates() const { return candidates_; }

    // Whether an elimination of order n with these sizes should run a trial:
    // nothing is chosen yet, there is a choice, and the slices the
    // candidates take are at most 2% of its work (the slower ones cost a
    // fraction of that).
    bool TrialFits(int n, const EliminationBlocking& blocking) const;

    // Keeps the fastest of rates (one entry per candidate, samples > 0).
    void Decide(const std::vector<CandidateRate>& rates);

    // The table of the trial that made the choice; empty before.
    std::vector<CandidateRate> Rates() const;

    // Samples each candidate gets in a trial: the best counts, so a slice
    // that met a busy core does not decide.
    static constexpr int kSamples = 2;

private:
    std::vector<const EliminationKernels*> candidates_;
    std::atomic<const EliminationKernels*> current_;
    std::atomic<bool> decided_{false};
    mutable std::mutex mutex_;
    std::vector<CandidateRate> rates_;
};

// One trial: the candidates' samples, gathered from the threads that run
// the slices.
class KernelTrial {
public:
    explicit KernelTrial(KernelChoice& choice);

    // The set for the work outside the trial's slices until it chooses.
    const EliminationKernels& Default() const { return choice_.Current(); }
    int CandidateCount() const { return static_cast<int>(rates_.size()); }
    const EliminationKernels& Candidate(int i) const { return *rates_[static_cast<std::size_t>(i)].kernels; }
    // Thread-safe.
    void Record(int candidate, double updates, double seconds);
    // Every candidate has kSamples samples.
    bool Complete() const;
    // Every candidate has one.
    bool Measured() const;
    // Makes the choice; returns the set chosen.
    const EliminationKernels& Finish();

private:
    KernelChoice& choice_;
    mutable std::mutex mutex_;
    std::vector<CandidateRate> rates_;
};

// The set the process uses now: KernelChoice::ForProcess().Current().
const EliminationKernels& BestKernels();

} // namespace tarvex
