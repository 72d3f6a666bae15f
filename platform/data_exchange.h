// CDataExchange: the context of one transfer between a dialog's controls and
// its members, in one direction, step after step.
#pragma once

class QLineEdit;

namespace tarvex {

class CDialog;

class CDataExchange {
public:
    CDataExchange(CDialog* dialog, bool saveAndValidate);

    // The edit field with the id, which becomes the field the following
    // validation step is about. Throws std::logic_error when the dialog has
    // no such edit field.
    QLineEdit* PrepareEditCtrl(int id);
    // The field of the last step; null before the first.
    QLineEdit* LastEdit() const { return m_lastEdit; }

    // Ends the transfer after a step's message: the field of the step gets the
    // focus with its whole text selected, and CUserException is thrown.
    [[noreturn]] void Fail();

    bool m_bSaveAndValidate;
    CDialog* m_pDlgWnd;
    // The number step just taken read one of the texts the program writes
    // for an infinity or a NaN; its range check lets that value pass, so
    // that a field showing the last result never stops the next command.
    bool m_bNonFiniteText = false;

private:
    QLineEdit* m_lastEdit = nullptr;
};

} // namespace tarvex
