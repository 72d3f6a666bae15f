// The run when memory runs out: every allocation of a run is made to fail in
// turn. Each time std::bad_alloc leaves the run (a message is never lost to
// it), what the run holds is released (the sanitizer build checks for
// leaks), no temporary file is left, and the previous solution file is
// intact; only a failure after the solution has been written, in the
// discrepancy, leaves the new solution, complete.
#include "run/run_computation.h"

#include "failing_allocator.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

struct LastStage : tarvex::RunObserver {
    tarvex::RunStage stage = tarvex::RunStage::Reading;
    void OnProgress(tarvex::RunStage s, double) override { stage = s; }
};

enum class Outcome { Solved, DataFileError, OutOfMemory };

struct AllocationCase {
    const char* name;
    const char* matrix;
    const char* solution; // of a run with memory enough, or null when it fails
};

const AllocationCase kAllocationCases[] = {
    {"Solves", "4 1 2\n1 5 1\n2 1 6\n",
     "-0.0638297872340425\r\n0.319148936170213\r\n0.468085106382979\r\n"},
    {"MatrixEndsEarly", "4 1 2\n1 5 1\n", nullptr},
};

TEST(AllocationFault, EveryAllocationOfARunFailsInTurn)
{
    for (const AllocationCase& c : kAllocationCases) {
        SCOPED_TRACE(c.name);
        int failures = 0;
        for (long count = 0;; ++count) {
            SCOPED_TRACE("allocation " + std::to_string(count + 1));
            TempFolder folder;
            TempFolder::Write("m.dat", c.matrix);
            TempFolder::Write("s.dat", "1\n2\n3\n");
            TempFolder::Write("solution.dat", "previous");
            LastStage observer;
            Outcome outcome = Outcome::Solved;
            failing_allocator::FailAfter(count);
            try {
                tarvex::RunComputation("m.dat", "s.dat", "solution.dat", 3, &observer);
            } catch (const std::bad_alloc&) {
                outcome = Outcome::OutOfMemory;
            } catch (const tarvex::DataFileError&) {
                outcome = Outcome::DataFileError;
            }
            failing_allocator::Stop();
            const bool failed = failing_allocator::Failed();
            EXPECT_EQ(folder.Entries(), (Names{"m.dat", "s.dat", "solution.dat"}));
            if (!failed) {
                // Past the run's last allocation: it ends as with memory enough.
                EXPECT_EQ(outcome, c.solution ? Outcome::Solved : Outcome::DataFileError);
                EXPECT_EQ(TempFolder::Read("solution.dat"), c.solution ? c.solution : "previous");
                break;
            }
            ++failures;
            EXPECT_EQ(outcome, Outcome::OutOfMemory);
            const bool written = observer.stage == tarvex::RunStage::Discrepancy;
            EXPECT_EQ(TempFolder::Read("solution.dat"), written ? c.solution : "previous");
        }
        EXPECT_GT(failures, 3);
    }
}

} // namespace
