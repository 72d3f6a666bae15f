#include "platform/dialog_groups.h"

namespace tarvex {

int NextInGroup(std::span<const GroupMember> controls, int from, bool previous)
{
    const int count = static_cast<int>(controls.size());
    if (from < 0 || from >= count)
        return from;

    // The group's first control: the nearest WS_GROUP control at or before
    // `from`, or the first control of the dialog.
    int start = from;
    while (start > 0 && !controls[start].startsGroup)
        --start;
    // The group runs from there to the control before the next WS_GROUP one.
    int length = 1;
    while (start + length < count && !controls[start + length].startsGroup)
        ++length;

    const int position = from - start;
    const int step = previous ? -1 : 1;
    for (int offset = 1; offset < length; ++offset) {
        const int inGroup = ((position + step * offset) % length + length) % length;
        const int candidate = start + inGroup;
        if (controls[candidate].canFocus)
            return candidate;
    }
    return from;
}

} // namespace tarvex
