// Message maps: each class that handles messages lists which message (and,
// for a command, which control id) goes to which of its member functions, and
// names its base class's map, where the search goes on.
#pragma once

#include <QIcon>

#include <cstdint>
#include <span>
#include <variant>

namespace tarvex {

class CCmdTarget;

enum class Message {
    Command,       // a command: a button click (BN_CLICKED) or a menu or key command, by id
    SysCommand,    // a command of the system menu, or closing or the menu key
    Paint,         // the window needs painting
    QueryDragIcon, // the icon to show while the minimised window is dragged
};

using CommandHandler = void (CCmdTarget::*)();
using SysCommandHandler = void (CCmdTarget::*)(unsigned id, std::intptr_t param);
using IconHandler = QIcon (CCmdTarget::*)();

struct MessageMapEntry {
    Message message;
    unsigned id; // the command's id; 0 for the window messages
    std::variant<CommandHandler, SysCommandHandler, IconHandler> handler;
};

struct MessageMap {
    const MessageMap* base;
    std::span<const MessageMapEntry> entries;
};

// Entries, from a derived class's member functions. The casts to the base's
// member-pointer type are the ones the language allows from a derived class.
template <class T>
MessageMapEntry CommandEntry(unsigned id, void (T::*handler)())
{
    return {Message::Command, id, static_cast<CommandHandler>(handler)};
}

template <class T>
MessageMapEntry SysCommandEntry(void (T::*handler)(unsigned, std::intptr_t))
{
    return {Message::SysCommand, 0, static_cast<SysCommandHandler>(handler)};
}

template <class T>
MessageMapEntry PaintEntry(void (T::*handler)())
{
    return {Message::Paint, 0, static_cast<CommandHandler>(handler)};
}

template <class T>
MessageMapEntry QueryDragIconEntry(QIcon (T::*handler)())
{
    return {Message::QueryDragIcon, 0, static_cast<IconHandler>(handler)};
}

} // namespace tarvex
