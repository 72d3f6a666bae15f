// Groups of a dialog's controls, for the arrow keys. A group starts at a
// control with WS_GROUP and runs, in template order, up to the next control
// with that style; the search wraps past the last control to the first, so
// controls before the first WS_GROUP belong to the last group. An arrow key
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
