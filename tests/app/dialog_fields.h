// Reading and setting the main dialog's fields in the tests.
#pragma once

#include "platform/dialog.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>

namespace tarvex::test {

inline QLineEdit* Field(CDialog& dialog, int id) { return qobject_cast<QLineEdit*>(dialog.GetDlgItem(id)); }

inline std::string FieldText(CDialog& dialog, int id) { return Field(dialog, id)->text().toStdString(); }

inline void SetField(CDialog& dialog, int id, const std::string& text)
{
    Field(dialog, id)->setText(QString::fromStdString(text));
}

inline void Click(CDialog& dialog, int id)
{
    QTest::mouseClick(qobject_cast<QPushButton*>(dialog.GetDlgItem(id)), Qt::LeftButton);
}

// Whether the field has the keyboard focus with its whole text selected.
inline bool FocusedAndSelected(CDialog& dialog, int id)
{
    QLineEdit* field = Field(dialog, id);
    if (!field->hasFocus())
        return false;
    return field->text().isEmpty() || (field->selectionStart() == 0 && field->selectedText() == field->text());
}

} // namespace tarvex::test
