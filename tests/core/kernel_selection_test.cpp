// The registry's names and the trial that chooses a kernel set: the choice
// is one of the candidates, every candidate is measured, and the slices the
// candidates take change no bit of the result.
#include "core/blocked_elimination.h"
#include "core/instruction_sets.h"
#include "core/kernel_registry.h"
#include "core/kernel_selection.h"
#include "core/reference_elimination.h"
#include "core/thread_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using tarvex::EliminationKernels;

TEST(KernelRegistry, RequestsNameOneSetOrAnInstructionSet)
{
    const auto& runnable = tarvex::RunnableKernelSets();
    ASSERT_FALSE(runnable.empty());
    EXPECT_EQ(runnable.front(), &tarvex::PlainKernels());
    for (const EliminationKernels* k : runnable) {
        SCOPED_TRACE(k->name);
        EXPECT_EQ(24 % k->tileRows, 0) << "a packed block must hold whole tiles";
        EXPECT_EQ(96 % k->tileColumns, 0) << "a column chunk must hold whole tiles";
        const auto named = tarvex::RequestedKernelSets(k->name);
        ASSERT_EQ(named.size(), 1u);
        EXPECT_EQ(named.front(), k);
    }
    struct Row {
        const char* request;
        tarvex::InstructionSet isa;
    };
    for (const Row& row : {Row{"plain", tarvex::InstructionSet::Plain}, Row{"avx2", tarvex::InstructionSet::Avx2},
                           Row{"avx512", tarvex::InstructionSet::Avx512}}) {
        SCOPED_TRACE(row.request);
        const auto sets = tarvex::RequestedKernelSets(row.request);
        const long expected = std::count_if(runnable.begin(), runnable.end(),
                                            [&](const EliminationKernels* k) { return k->isa == row.isa; });
        EXPECT_EQ(static_cast<long>(sets.size()), expected);
        for (const EliminationKernels* k : sets)
            EXPECT_EQ(k->isa, row.isa);
    }
    for (const char* request : {"", "avx", "AVX2", "avx2-5x5-d9", "avx2 ", "sse2"})
        EXPECT_TRUE(tarvex::RequestedKernelSets(request).empty()) << '"' << request << '"';
    // The default is the first set of the widest instruction set that runs.
    tarvex::InstructionSet widest = runnable.front()->isa;
    for (const EliminationKernels* k : runnable)
        widest = std::max(widest, k->isa);
    const auto first = std::find_if(runnable.begin(), runnable.end(),
                                    [&](const EliminationKernels* k) { return k->isa == widest; });
    EXPECT_STREQ(tarvex::DefaultKernels().name, (*first)->name);
}

TEST(KernelTrial, ChoosesAMeasuredCandidateWithoutChangingABit)
{
    const int n = 300;
    tarvex::Matrix a(n, n);
    tarvex::Vector b(n);
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c)
            a.SetAt(r, c, unit(random));
        b.SetAt(r, unit(random));
    }
    // A zero pivot in the second panel: the general factorisation too.
    a.SetAt(20, 20, 0.0);
    tarvex::Matrix expected(a);
    tarvex::Vector expectedB(b);
    tarvex::ReferenceForwardEliminate(expected, expectedB);

    // Small chunks: a panel has only a few full ones, so the trial runs
    // over several panels. A chunk of 40 columns is no multiple of the wider
    // candidates' tiles: some of their tiles straddle two units of packed
    // quotients.
    for (const int columnChunk : {96, 40}) {
        SCOPED_TRACE("column chunk " + std::to_string(columnChunk));
        const tarvex::EliminationBlocking blocking{16, 4, 24, columnChunk, 1};
        tarvex::Matrix work(a);
        tarvex::Vector rhs(b);
        tarvex::KernelChoice choice(tarvex::RunnableKernelSets());
        tarvex::KernelTrial trial(choice);
        tarvex::BlockedForwardEliminate(work, rhs, trial, blocking, tarvex::BelowDiagonal::kZeros);

        for (int r = 0; r < n; ++r) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(rhs.GetAt(r)), std::bit_cast<std::uint64_t>(expectedB.GetAt(r)))
                << r;
            for (int c = r; c < n; ++c)
                ASSERT_EQ(std::bit_cast<std::uint64_t>(work.GetAt(r, c)),
                          std::bit_cast<std::uint64_t>(expected.GetAt(r, c)))
                    << r << ", " << c;
        }
        ASSERT_TRUE(choice.Decided());
        const auto rates = choice.Rates();
        ASSERT_EQ(rates.size(), tarvex::RunnableKernelSets().size());
        int finalists = 0;
        for (const tarvex::CandidateRate& rate : rates) {
            SCOPED_TRACE(rate.kernels->name);
            const std::size_t expected = tarvex::KernelChoice::kSamples +
                                         (rate.finalist ? tarvex::KernelChoice::kFinalSamples : 0);
            EXPECT_EQ(rate.samples.size(), expected);
            for (const double sample : rate.samples)
                EXPECT_GT(sample, 0.0);
            finalists += rate.finalist ? 1 : 0;
        }
        EXPECT_EQ(finalists, std::min(tarvex::KernelChoice::kFinalists, static_cast<int>(rates.size())));
        const int picked = tarvex::KernelChoice::Pick(rates);
        ASSERT_GE(picked, 0);
        EXPECT_EQ(rates[static_cast<std::size_t>(picked)].kernels, &choice.Current());
        EXPECT_TRUE(rates[static_cast<std::size_t>(picked)].finalist);
    }
}

// The decision rule on made-up tables of samples (G updates per second),
// candidates named by their index: which go to the second round, and which
// of them is chosen.
TEST(KernelTrial, DecisionRuleOnSampleTables)
{
    // firstRound is indexed by candidate, secondRound by place in finalists: with finalists {3, 2,
    // 0, 1}, secondRound[1] belongs to candidate 2.
    struct Row {
        const char* what;
        std::vector<std::vector<double>> firstRound;
        std::vector<int> finalists; // by falling best
        std::vector<std::vector<double>> secondRound; // per finalist, in the order above
        std::vector<int> acceptable; // any of these may be chosen
    };
    // The second case rules out choosing by the best sample: candidate 0 once reached 6.6 and
    // candidate 1 never passes 6.1, yet 1 must win. The fourth rules out the mean: in the final
    // candidate 0 averages 4.7 and candidate 1 about 5.53, yet 0 must win.
    const std::vector<Row> rows = {
        {"a clear leader wins the final", {{6.0, 5.9}, {4.0, 4.1}, {3.0, 2.9}}, {0, 1, 2},
         {{6.0, 6.1, 5.9}, {4.0, 4.0, 4.1}, {3.0, 3.0, 2.9}}, {0}},
        {"a noisy slow sample leads the first round but does not win",
         {{4.0, 6.6}, {3.1, 6.0}, {5.8, 3.0}, {4.0, 4.0}, {3.0, 3.0}}, {0, 1, 2, 3},
         {{4.0, 4.1, 3.9}, {6.0, 5.9, 6.1}, {5.8, 5.9, 5.7}, {4.0, 4.0, 4.0}}, {1}},
        {"a fast set slowed twice still reaches the final and wins it",
         {{5.0, 5.1}, {2.5, 5.0}, {5.2, 5.3}, {5.4, 5.5}, {3.0, 3.0}, {2.0, 2.0}}, {3, 2, 0, 1},
         {{5.4, 5.5, 5.4}, {5.2, 5.3, 5.2}, {5.0, 5.1, 5.0}, {6.0, 5.9, 6.1}}, {1}},
        {"one slow slice in the final does not lose it", {{6.0, 6.0}, {5.5, 5.6}, {2.0, 2.0}}, {0, 1, 2},
         {{6.1, 2.0, 6.0}, {5.5, 5.6, 5.5}, {2.0, 2.0, 2.0}}, {0}},
        {"a near tie picks either", {{6.00, 5.99}, {5.99, 6.01}, {4.0, 4.0}}, {1, 0, 2},
         {{6.01, 5.99, 6.00}, {6.00, 5.98, 6.02}, {4.0, 4.0, 4.0}}, {0, 1}},
        {"no more than the finalists' limit", {{6.0}, {5.9}, {5.8}, {5.7}, {5.6}, {5.5}}, {0, 1, 2, 3},
         {{6.0}, {5.9}, {5.8}, {5.7}}, {0}},
        {"a candidate without samples is never chosen", {{}, {3.0, 3.0}, {2.0, 2.0}}, {1, 2},
         {{3.0, 3.0, 3.0}, {2.0, 2.0, 2.0}}, {1}},
    };
    // Every made-up candidate shares one kernel set, because the rule is judged by index and
    // samples alone.
    const EliminationKernels& any = tarvex::PlainKernels();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<tarvex::CandidateRate> rates;
        for (const auto& samples : row.firstRound) {
            rates.push_back({&any, {}, false});
            for (const double g : samples)
                rates.back().samples.push_back(g * 1e9);
        }
        // Must run before the final's samples are added, as the ranking goes by each candidate's
        // best so far. In the third case the bests 5.1, 5.0, 5.3, 5.5, 3.0 and 2.0 give the order
        // 3, 2, 0, 1.
        EXPECT_EQ(tarvex::KernelChoice::Finalists(rates), row.finalists);
        for (std::size_t f = 0; f < row.finalists.size(); ++f) {
            tarvex::CandidateRate& rate = rates[static_cast<std::size_t>(row.finalists[f])];
            rate.finalist = true;
            for (const double g : row.secondRound[f])
                rate.samples.push_back(g * 1e9);
        }
        const int picked = tarvex::KernelChoice::Pick(rates);
        EXPECT_NE(std::find(row.acceptable.begin(), row.acceptable.end(), picked), row.acceptable.end()) << picked;
    }
    // An empty table has no winner: -1 is no valid index, so a caller has to check before using
    // it.
    EXPECT_EQ(tarvex::KernelChoice::Pick({}), -1);
}

// Runs no elimination: it only asks the choice how it would plan for orders of different size.
TEST(KernelTrial, SmallOrdersTakeTheDefaultAndOneCandidateIsNoChoice)
{
    tarvex::KernelChoice choice(tarvex::RunnableKernelSets());
    const tarvex::EliminationBlocking blocking = tarvex::CachedBlocking();
    EXPECT_FALSE(choice.TrialFits(500, blocking));
    EXPECT_TRUE(choice.TrialFits(10000, blocking));
    // Before a decision Current() is already usable and gives the first candidate handed in.
    EXPECT_EQ(&choice.Current(), tarvex::RunnableKernelSets().front());
    // The second round takes more slices as the order leaves room, always
    // within the trial's share of the work once beyond the least.
    const double slice = static_cast<double>(blocking.rowChunk) * blocking.columnChunk * blocking.panel;
    const double candidates = static_cast<double>(choice.Candidates().size());
    const double finalists = std::min<double>(tarvex::KernelChoice::kFinalists, candidates);
    // Starting from the least count makes the first comparison a check of the lower bound; after
    // that, the rising orders must never lower the count.
    int previous = tarvex::KernelChoice::kFinalSamples;
    for (const int n : {500, 2000, 4000, 6000, 10000, 100000}) {
        SCOPED_TRACE(n);
        const int samples = choice.FinalSamples(n, blocking);
        EXPECT_GE(samples, previous);
        EXPECT_LE(samples, tarvex::KernelChoice::kMostFinalSamples);
        // At the least count the share is not checked, because a small order can exceed it even
        // with the fewest samples.
        if (samples > tarvex::KernelChoice::kFinalSamples) {
            const double slices = tarvex::KernelChoice::kSamples * candidates + samples * finalists;
            // About n^3 / 3 element updates make up an elimination, and both rounds together may
            // use 2 percent of them: for n = 10000 some 6.7e9. The product is formed in double,
            // since n^3 would overflow an int.
            EXPECT_LE(slices * slice, 0.02 * n * static_cast<double>(n) * n / 3.0);
        }
        previous = samples;
    }
    EXPECT_EQ(choice.FinalSamples(100000, blocking), tarvex::KernelChoice::kMostFinalSamples);
    // A lone candidate is decided from the start without a sample, so even an order that is
    // otherwise large enough gets no trial.
    tarvex::KernelChoice single({&tarvex::PlainKernels()});
    EXPECT_TRUE(single.Decided());
    EXPECT_FALSE(single.TrialFits(10000, blocking));
}

// A set's name is its instruction set, tile shape and divided rows (the
// plain set divides every row and says nothing of it), so that the name
// cannot tell another shape than the set has.
TEST(KernelRegistry, EachNameIsMadeFromItsShape)
{
    for (const EliminationKernels* k : tarvex::AllKernelSets()) {
        SCOPED_TRACE(k->name);
        const char* isa = k->isa == tarvex::InstructionSet::Avx512 ? "avx512"
                          : k->isa == tarvex::InstructionSet::Avx2 ? "avx2"
                                                                   : "plain";
        std::string expected =
            std::string(isa) + "-" + std::to_string(k->tileRows) + "x" + std::to_string(k->tileColumns);
        if (k->isa != tarvex::InstructionSet::Plain)
            expected += "-d" + std::to_string(k->dividedRows);
        EXPECT_EQ(k->name, expected);
    }
    EXPECT_STREQ(tarvex::PlainKernels().name, "plain-4x8");
}

// The message for a request that names nothing: the request, every name
// this processor takes, and nothing it cannot run among them.
TEST(KernelRegistry, AnUnknownRequestIsToldWithTheNamesThatAreTaken)
{
    const std::string message = tarvex::UnknownKernelsMessage("avx3");
    EXPECT_EQ(message.rfind("TARVEX_KERNELS=\"avx3\" names no kernel set this processor runs; it runs plain", 0), 0u)
        << message;
    for (const EliminationKernels* k : tarvex::AllKernelSets()) {
        SCOPED_TRACE(k->name);
        const std::string name = std::string(" ") + k->name;
        std::size_t at = message.find(name);
        while (at != std::string::npos && std::string(",.;").find(message[at + name.size()]) == std::string::npos)
            at = message.find(name, at + 1);
        ASSERT_NE(at, std::string::npos) << message;
        const std::size_t builtIn = message.find("built in but not run by this processor");
        EXPECT_EQ(tarvex::InstructionSetRuns(k->isa), builtIn == std::string::npos || at < builtIn);
    }
}
