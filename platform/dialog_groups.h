// Groups of a dialog's controls, for the arrow keys. A group starts at a
// control with WS_GROUP and runs, in template order, up to the next control
// with that style or the end of the template; the controls before the first
// WS_GROUP form a group of their own. Within its group the search wraps
// round, but it never enters another group. An arrow key
// moves the focus to the next (Right, Down) or previous (Left, Up) control of
// the focused one's group that can take the focus, skipping static controls
// and hidden or disabled ones; a control alone in its group keeps the focus.
#pragma once

#include <span>

namespace tarvex {

struct GroupMember {
    bool startsGroup; // WS_GROUP
    bool canFocus;    // visible, enabled and not a static control
};

// The index the focus goes to from `from` (an index into controls); `from`
// itself when no other control of its group can take the focus.
int NextInGroup(std::span<const GroupMember> controls, int from, bool previous);

} // namespace tarvex
