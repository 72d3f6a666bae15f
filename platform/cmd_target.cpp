#include "platform/cmd_target.h"

namespace tarvex {

CCmdTarget::~CCmdTarget() = default;

const MessageMap* CCmdTarget::GetMessageMap() const
{
    static const MessageMap map{nullptr, {}};
    return &map;
}

const MessageMapEntry* CCmdTarget::FindMessageEntry(Message message, unsigned id) const
{
    for (const MessageMap* map = GetMessageMap(); map; map = map->base)
        for (const MessageMapEntry& entry : map->entries)
            if (entry.message == message && entry.id == id)
                return &entry;
    return nullptr;
}

bool CCmdTarget::OnCmdMsg(unsigned id)
{
    const MessageMapEntry* entry = FindMessageEntry(Message::Command, id);
    if (!entry)
        return false;
    (this->*std::get<CommandHandler>(entry->handler))();
    return true;
}

} // namespace tarvex
