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
// measures its sets only. A name this processor runs no set of is refused:
// ForProcess throws std::invalid_argument with UnknownKernelsMessage, on
// every call, so that every elimination of the process fails alike. Empty
// is the same as unset.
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
    std::vector<double> samples; // updates per second per thread, one per slice, in the order taken
    bool finalist = false;       // re-sampled in the trial's second round

    double Best() const;   // 0 without samples
    double Median() const; // the mean of the middle two for an even count; 0 without samples
};

class KernelChoice {
public:
    explicit KernelChoice(std::vector<const EliminationKernels*> candidates);

    // The process's choice, its candidates taken from TARVEX_KERNELS or,
    // without it, the sets of the widest instruction set this processor
    // runs. Throws std::invalid_argument for a TARVEX_KERNELS that names no
    // set this processor runs.
    static KernelChoice& ForProcess();

    // The chosen set, or the default among the candidates until one is chosen.
    const EliminationKernels& Current() const { return *current_.load(std::memory_order_acquire); }
    bool Decided() const { return decided_.load(std::memory_order_acquire); }
    const std::vector<const EliminationKernels*>& Candidates() const { return candidates_; }

    // Whether an elimination of order n with these sizes should run a trial:
    // nothing is chosen yet, there is a choice, and the slices the
    // candidates take in both rounds are at most 2% of its work (the slower
    // ones cost a fraction of that).
    bool TrialFits(int n, const EliminationBlocking& blocking) const;

    // Keeps the set Pick chooses from rates (one entry per candidate).
    void Decide(const std::vector<CandidateRate>& rates);

    // The table of the trial that made the choice; empty before.
    std::vector<CandidateRate> Rates() const;

    // A trial has two rounds, both on slices of the real work, handed to the
    // candidates in turn so that a burst of load or a cold stretch of the
    // matrix meets them alike.
    //
    // First round: kSamples slices each. Load only ever slows a slice down,
    // so a candidate's best sample is its rate here: a fast set that met a
    // busy core once still shows its speed.
    static constexpr int kSamples = 2;
    // Second round: the kFinalists of the highest best take FinalSamples
    // slices more each (kFinalSamples at the least, more where the order
    // leaves room in its share: a busy machine's slices scatter by a third
    // and more, the sets' rates by less). A slow set lifted into the lead
    // by one lucky slice (a warm cache, a core to itself while the others
    // shared) is among them, but not lucky again: the choice is the
    // finalist of the highest median over all its samples, which neither a
    // few fast nor a few slow slices move. No margin to the leader decides
    // who is in, as the leader's best may be that lucky slice.
    static constexpr int kFinalists = 4;
    static constexpr int kFinalSamples = 3;
    static constexpr int kMostFinalSamples = 15;

    // The second round's slices per finalist for an elimination of order
    // n: as many as keep both rounds within 2% of its work, between
    // kFinalSamples and kMostFinalSamples.
    int FinalSamples(int n, const EliminationBlocking& blocking) const;

    // The second round's candidates: the indices of the kFinalists
    // candidates with samples of the highest best, by falling best.
    static std::vector<int> Finalists(const std::vector<CandidateRate>& rates);
    // The index of the chosen candidate: of the finalists (or, where none
    // are marked, of every candidate with samples) the highest median; -1
    // where nothing was measured. An exact tie goes to the earlier entry.
    static int Pick(const std::vector<CandidateRate>& rates);

private:
    std::vector<const EliminationKernels*> candidates_;
    std::atomic<const EliminationKernels*> current_;
    std::atomic<bool> decided_{false};
    mutable std::mutex mutex_;
    std::vector<CandidateRate> rates_;
};

// One trial: the candidates' samples, gathered from the threads that run
// the slices. The rounds advance between panels (NextRound), never while a
// panel's slices run, so SliceCandidate needs no lock.
class KernelTrial {
public:
    explicit KernelTrial(KernelChoice& choice, int finalSamples = KernelChoice::kFinalSamples);

    // The set for the work outside the trial's slices until it chooses.
    const EliminationKernels& Default() const { return choice_.Current(); }
    int CandidateCount() const { return static_cast<int>(rates_.size()); }
    const EliminationKernels& Candidate(int i) const { return *rates_[static_cast<std::size_t>(i)].kernels; }
    // Slices the current round hands out.
    int RoundSlices() const;
    // The candidate that takes the round's slice-th slice, slice < RoundSlices().
    int SliceCandidate(int slice) const;
    // Thread-safe.
    void Record(int candidate, double updates, double seconds);
    // Every slice of the current round has its sample.
    bool RoundComplete() const;
    // After the first round: marks the finalists and starts the second
    // round, or returns false where there is none to run (a single
    // finalist, or the second round is over).
    bool NextRound();
    // Every candidate has one sample.
    bool Measured() const;
    // Makes the choice; returns the set chosen.
    const EliminationKernels& Finish();

private:
    KernelChoice& choice_;
    mutable std::mutex mutex_;
    std::vector<CandidateRate> rates_;
    int round_ = 0;               // 0: every candidate; 1: the finalists
    std::vector<int> finalists_;  // by falling first-round best
    int finalSamples_;            // second-round slices per finalist
    int recorded_ = 0;            // samples of the current round
};

} // namespace tarvex
