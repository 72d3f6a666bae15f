// CCmdTarget: the base of every object that handles messages through a
// message map (the application object and the dialogs).
#pragma once

#include "platform/message_map.h"

namespace tarvex {

class CCmdTarget {
public:
    CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;
    virtual ~CCmdTarget();

    // This class's map; an override lists its own entries and names the
    // base class's map (reached by a qualified call) as its base.
    virtual const MessageMap* GetMessageMap() const;

    // Calls the handler of the command in this object's maps, the most
    // derived first. Returns false when no map has an entry for it.
    bool OnCmdMsg(unsigned id);

    // The first entry for the message in this object's maps, or null.
    const MessageMapEntry* FindMessageEntry(Message message, unsigned id = 0) const;
};

} // namespace tarvex
