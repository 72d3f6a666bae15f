// CMenu: a window's system menu. Window managers on Linux own the title bar's
// menu, so a dialog carries one of its own, opened with Shift+F10, the Menu
// key, Alt+Space (where no window manager takes it) or a right click on its
// background; its items are system commands that go to the dialog's
// OnSysCommand.
#pragma once

#include <QPoint>

#include <memory>
#include <string>

class QMenu;
class QWidget;

namespace tarvex {

class CMenu {
public:
    // A menu with the platform's own entries (Move, a separator, Close).
    explicit CMenu(QWidget* parent);
    ~CMenu();

    // Appends a separator (MF_SEPARATOR) or a text entry (MF_STRING) with
    // the command id; an ampersand marks the entry's mnemonic.
    bool AppendMenu(unsigned flags, unsigned id = 0, const std::string& text = {});
    // Puts the menu back to the platform's own entries.
    void Reset();

    int GetMenuItemCount() const;
    // The command of the item at position; 0 for a separator, -1 past the end.
    int GetMenuItemID(int position) const;
    std::string GetMenuString(int position) const;

    // Opens the menu at the global position and returns the command chosen,
    // or 0 when the menu was closed without a choice.
    unsigned TrackPopupMenu(QPoint globalPosition);
    QMenu* Menu() const { return m_menu.get(); }

private:
    std::unique_ptr<QMenu> m_menu;
};

} // namespace tarvex
