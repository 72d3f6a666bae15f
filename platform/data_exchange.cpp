#include "platform/data_exchange.h"

#include "platform/dialog.h"
#include "platform/user_exception.h"

#include <QLineEdit>

#include <stdexcept>
#include <string>

namespace tarvex {

CDataExchange::CDataExchange(CDialog* dialog, bool saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog)
{
}

QLineEdit* CDataExchange::PrepareEditCtrl(int id)
{
    auto* edit = qobject_cast<QLineEdit*>(m_pDlgWnd->GetDlgItem(id));
    if (!edit)
        throw std::logic_error("The dialog has no edit field " + std::to_string(id) + ".");
    m_lastEdit = edit;
    m_bNonFiniteText = false;
    return edit;
}

void CDataExchange::Fail()
{
    if (m_bSaveAndValidate && m_lastEdit) {
        m_lastEdit->setFocus(Qt::OtherFocusReason);
        m_lastEdit->selectAll();
    }
    throw CUserException();
}

} // namespace tarvex
