/*
 * Builds a QMenu whose text entries carry their command ids as action data, and reads the ids back
 * by position or after the user's choice. The constructor fills the menu through Reset, which uses
 * AppendMenu just as later additions do.
 */
#include "platform/system_menu.h"

#include "platform/window_constants.h"

#include <QAction>
#include <QMenu>

namespace tarvex {

CMenu::CMenu(QWidget* parent) : m_menu(std::make_unique<QMenu>(parent))
{
    Reset();
}

// Defined here, where QMenu is a complete type, as deleting it through the unique_ptr requires.
CMenu::~CMenu() = default;

void CMenu::Reset()
{
    m_menu->clear();
    // A dialog's menu: no sizing, no minimising or maximising.
    AppendMenu(MF_STRING, SC_MOVE, "&Move");
    AppendMenu(MF_SEPARATOR);
    AppendMenu(MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
}

bool CMenu::AppendMenu(unsigned flags, unsigned id, const std::string& text)
{
    // A separator ignores id and text and carries no data.
    if (flags & MF_SEPARATOR) {
        m_menu->addSeparator();
        return true;
    }
    QAction* action = m_menu->addAction(QString::fromStdString(text));
    action->setData(id);
    return true;
}

int CMenu::GetMenuItemCount() const { return static_cast<int>(m_menu->actions().size()); }

int CMenu::GetMenuItemID(int position) const
{
    const QList<QAction*> actions = m_menu->actions();
    if (position < 0 || position >= actions.size())
        return -1;
    return actions[position]->isSeparator() ? 0 : actions[position]->data().toInt();
}

std::string CMenu::GetMenuString(int position) const
{
    const QList<QAction*> actions = m_menu->actions();
    if (position < 0 || position >= actions.size())
        return {};
    return actions[position]->text().toStdString();
}

unsigned CMenu::TrackPopupMenu(QPoint globalPosition)
{
    QAction* chosen = m_menu->exec(globalPosition);
    // exec blocks until the menu closes and gives null without a choice; an entry with id 0 would
    // look the same to the caller.
    return chosen && !chosen->isSeparator() ? chosen->data().toUInt() : 0;
}

} // namespace tarvex
