// The trailing update's schedule for every update an elimination makes
// (the panels' own and those inside a panel factored by halves): its row
// chunks and pieces cover the update, the look-ahead waits only for chunks
// handed out before it, the chunks a trial times are full, and no update
// numbers more flags than the room reserved from the same numbering.
#include "core/packed_divisors.h"
#include "core/update_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

using tarvex::EliminationBlocking;
using tarvex::KernelTiming;
using tarvex::RightHandSide;
using tarvex::UpdateRegion;
using tarvex::UpdateSchedule;

namespace {

struct Case {
    const char* name;
    int n;
    EliminationBlocking blocking;
    int tileRows;
    int tileColumns;
    int threads;
};

const Case kCases[] = {
    {"one pivot a panel", 50, {1, 1, 24, 8, 1}, 4, 8, 3},
    {"sizes that divide nothing", 97, {5, 2, 13, 17, 1}, 4, 12, 2},
    {"small panels, many threads", 300, {12, 3, 24, 12, 1}, 8, 24, 64},
    {"panel wider than a chunk", 301, {40, 7, 48, 24, 1}, 8, 24, 6},
    {"one thread", 1000, {256, 32, 96, 384, 1}, 4, 12, 1},
    {"order just past a panel", 257, {256, 32, 96, 384, 1}, 8, 24, 15},
    {"narrow columns, two threads", 1999, {192, 24, 72, 96, 1}, 4, 8, 2},
    {"large order, all threads", 4001, {256, 32, 192, 768, 1}, 8, 24, 15},
    {"chunks of the caller's width", 700, {64, 16, 24, 36, 1}, 4, 12, 5},
};

// Every update an elimination of c makes, in its order: per panel the
// updates between halves of the general factorisation (which take no b and
// no look-ahead), then the panel's own update.
void ForEachUpdate(const Case& c, const std::function<void(const UpdateRegion&, RightHandSide, int)>& f)
{
    const EliminationBlocking b = c.blocking;
    const int n = c.n;
    const std::function<void(int, int)> halves = [&](int t0, int t1) {
        if (t1 - t0 <= b.base)
            return;
        const int tm = t0 + (t1 - t0) / 2;
        halves(t0, tm);
        f(UpdateRegion{n, t0, tm, tm, t1}, RightHandSide::kLeave, 0);
        halves(tm, t1);
    };
    for (int i0 = 0; i0 < n - 1; i0 += b.panel) {
        const int i1 = std::min(i0 + b.panel, n - 1);
        halves(i0, i1);
        f(UpdateRegion{n, i0, i1, i1, n}, RightHandSide::kUpdate, i1 < n - 1 ? std::min(i1 + b.panel, n - 1) : 0);
    }
}

void CheckSchedule(const UpdateSchedule& s, long capacity, int lookaheadEnd)
{
    const UpdateRegion& r = s.region;
    // The row chunks take every block once, in order.
    ASSERT_EQ(s.FirstBlockOf(0), 0);
    ASSERT_EQ(s.FirstBlockOf(s.rowChunks), s.blocks);
    for (int rc = 0; rc < s.rowChunks; ++rc) {
        ASSERT_LT(s.FirstBlockOf(rc), s.FirstBlockOf(rc + 1)) << "row chunk " << rc;
        for (int block = s.FirstBlockOf(rc); block < s.FirstBlockOf(rc + 1); ++block)
            ASSERT_EQ(s.RowChunkOf(block), rc) << "block " << block;
    }
    // The column chunks and the pieces cover the columns.
    ASSERT_GE(r.k0 + s.columnChunks * s.columnChunk, r.k1);
    ASSERT_LT(r.k0 + (s.columnChunks - 1) * s.columnChunk, r.k1);
    ASSERT_EQ(s.PieceOf(r.k0), s.items.firstPiece);
    ASSERT_EQ(s.PieceOf(r.k1 - 1), s.items.firstBlock - 1);
    ASSERT_EQ(s.items.prepared - s.items.firstBlock, s.blocks);
    // A chunk a trial times has blocksPerChunk blocks of real rows, and is
    // not the last column chunk.
    ASSERT_LE(s.TimedChunks(), static_cast<long>(s.fullRowChunks) * std::max(s.columnChunks - 1, 0));
    for (int rc = 0; rc < s.fullRowChunks; ++rc) {
        ASSERT_EQ(s.FirstBlockOf(rc + 1) - s.FirstBlockOf(rc), s.blocksPerChunk) << "timed row chunk " << rc;
        ASSERT_LE(r.t1 + s.FirstBlockOf(rc + 1) * tarvex::kBlockRows, r.n) << "timed row chunk " << rc;
    }
    // The look-ahead's chunks cover the next panel's pivot rows and come
    // before it in the loop's order; their flags follow the preparing items.
    ASSERT_EQ(s.HasLookahead(), lookaheadEnd > r.t1);
    if (s.HasLookahead()) {
        ASSERT_LE(s.lookaheadItem, s.updates);
        ASSERT_TRUE(s.lookaheadRowChunks == s.rowChunks ||
                    r.t1 + s.FirstBlockOf(s.lookaheadRowChunks) * tarvex::kBlockRows >= lookaheadEnd);
        ASSERT_TRUE(s.lookaheadColumnChunks == s.columnChunks ||
                    r.k0 + s.lookaheadColumnChunks * s.columnChunk >= lookaheadEnd);
        for (int rc = 0; rc < s.lookaheadRowChunks; ++rc)
            for (int cc = 0; cc < s.lookaheadColumnChunks; ++cc) {
                ASSERT_LT(static_cast<long>(rc) * s.columnChunks + cc, s.lookaheadItem);
                const long flag = s.LookaheadFlag(rc, cc);
                ASSERT_GE(flag, s.items.prepared);
                ASSERT_LT(flag, s.items.flagged);
            }
    }
    ASSERT_EQ(s.LookaheadFlag(s.lookaheadRowChunks, 0), -1);
    ASSERT_LE(s.items.flagged, capacity);
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EveryUpdate : public ::testing::TestWithParam<Case> {};

INSTANTIATE_TEST_SUITE_P(Cases, EveryUpdate, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (ch == ' ' || ch == ',' || ch == '\'')
            ch = '_';
    return name;
});

TEST_P(EveryUpdate, CoversItsRegionAndStaysInTheRoomReserved)
{
    const Case& c = GetParam();
    const EliminationBlocking blocking = UpdateSchedule::Sanitised(c.blocking, c.tileColumns);
    const long capacity = UpdateSchedule::Capacity(c.n, blocking, c.tileColumns);
    for (const KernelTiming timing : {KernelTiming::kChosenSet, KernelTiming::kTrial}) {
        ForEachUpdate(Case{c.name, c.n, blocking, c.tileRows, c.tileColumns, c.threads},
                      [&](const UpdateRegion& r, RightHandSide rhs, int lookaheadEnd) {
                          SCOPED_TRACE("steps [" + std::to_string(r.t0) + ", " + std::to_string(r.t1) + "), columns [" +
                                       std::to_string(r.k0) + ", " + std::to_string(r.k1) + ")" +
                                       (timing == KernelTiming::kTrial ? ", trial" : ""));
                          const UpdateSchedule s =
                              UpdateSchedule::For(r, blocking, c.tileRows, c.threads, rhs, timing, lookaheadEnd);
                          CheckSchedule(s, capacity, lookaheadEnd);
                          if (::testing::Test::HasFatalFailure())
                              FAIL();
                      });
        if (HasFatalFailure())
            return;
    }
}

} // namespace
