#include "platform/dialog_groups.h"

namespace tarvex {

int NextInGroup(std::span<const GroupMember> controls, int from, bool previous)
{
    const int count = static_cast<int>(controls.size());
    if (from < 0 || from >= count)
        return from;
    const auto wrap = [count](int index) { return (index % count + count) % count; };

    // The group's first control: the nearest WS_GROUP control at or before
    // `from`, searching backwards round the end. Without any, the whole
    // dialog is one group.
    int start = from;
    while (!controls[start].startsGroup) {
        start = wrap(start - 1);
        if (start == from) {
            start = 0;
            break;
        }
    }
    // The group runs from there to the control before the next WS_GROUP one.
    int length = 1;
    while (length < count && !controls[wrap(start + length)].startsGroup)
        ++length;

    const int position = wrap(from - start);
    const int step = previous ? -1 : 1;
    for (int offset = 1; offset < length; ++offset) {
        const int inGroup = ((position + step * offset) % length + length) % length;
        const int candidate = wrap(start + inGroup);
        if (controls[candidate].canFocus)
            return candidate;
    }
    return from;
}

} // namespace tarvex
