#include "platform/dialog_groups.h"

#include <gtest/gtest.h>

#include <vector>

using tarvex::GroupMember;
using tarvex::NextInGroup;

namespace {

constexpr GroupMember kButton{false, true};      // push button, no WS_GROUP
constexpr GroupMember kEdit{false, true};        // edit field, no WS_GROUP
constexpr GroupMember kLabel{true, false};       // static text with WS_GROUP
constexpr GroupMember kFrame{false, false};      // group box, static
constexpr GroupMember kGroupButton{true, true};  // push button with WS_GROUP

// The main dialog's controls in template order: Close, three labels, Run,
// a label, the upper frame, four edit fields, the matrix label, the
// dimension field, About and the lower frame.
const std::vector<GroupMember> kMain = {kButton, kLabel, kLabel, kLabel, kButton, kLabel, kFrame, kEdit,
                                        kEdit,   kEdit,  kEdit,  kLabel, kEdit,   kButton, kFrame};
constexpr int kClose = 0, kRun = 4, kMatrix = 7, kDiscrepancy = 10, kDimension = 12, kAbout = 13;

} // namespace

TEST(DialogGroups, ArrowsMoveWithinTheGroupOnly)
{
    struct Case {
        const char* name;
        std::vector<GroupMember> controls;
        int from;
        bool previous;
        int to;
    };
    // clang-format off
    const Case cases[] = {
        // Run shares its group with a label only: it keeps the focus.
        {"Run next", kMain, kRun, false, kRun},
        {"Run previous", kMain, kRun, true, kRun},
        // Close, before the first WS_GROUP control, is a group of its own.
        {"Close next", kMain, kClose, false, kClose},
        {"Close previous", kMain, kClose, true, kClose},
        // The last group (matrix label, dimension, About, frame) wraps round
        // within itself, never into the first.
        {"About next", kMain, kAbout, false, kDimension},
        {"About previous", kMain, kAbout, true, kDimension},
        {"dimension previous", kMain, kDimension, true, kAbout},
        // The four fields after the discrepancy label form one group.
        {"matrix previous", kMain, kMatrix, true, kDiscrepancy},
        {"discrepancy next", kMain, kDiscrepancy, false, kMatrix},
        // Without any WS_GROUP the dialog is one group.
        {"no groups next", {kButton, kEdit, kButton}, 2, false, 0},
        {"before the first group", {kButton, kButton, kLabel, kEdit, kButton}, 1, false, 0},
        {"no groups previous", {kButton, kEdit, kButton}, 0, true, 2},
        // Hidden, disabled and static controls are passed over.
        {"skips what cannot take the focus", {kGroupButton, {false, false}, kButton, kGroupButton}, 0, false, 2},
        // A group of one button, as the About box's OK.
        {"alone", {kLabel, kLabel, kGroupButton, kLabel}, 2, false, 2},
        {"alone previous", {kLabel, kLabel, kGroupButton, kLabel}, 2, true, 2},
        {"single control", {kGroupButton}, 0, true, 0},
        // A WS_GROUP control starts its own group: the search never leaves it.
        {"group start next", {kButton, kGroupButton, kButton, kGroupButton}, 1, false, 2},
        {"group start previous", {kButton, kGroupButton, kButton, kGroupButton}, 1, true, 2},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(NextInGroup(c.controls, c.from, c.previous), c.to) << c.name;
}

TEST(DialogGroups, AnIndexOutsideTheControlsIsReturnedAsItIs)
{
    EXPECT_EQ(NextInGroup(kMain, -1, false), -1);
    EXPECT_EQ(NextInGroup(kMain, 15, true), 15);
    EXPECT_EQ(NextInGroup({}, 0, false), 0);
}
