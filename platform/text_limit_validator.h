// The text limit of an edit field: the user cannot type or paste past it
// (pasted text is cut to what fits), while text the program sets is never
// cut and may be shortened freely. QLineEdit::setMaxLength would also cut
// text set by the program, so the limit is a validator instead.
#pragma once

#include <QValidator>

class QLineEdit;

namespace tarvex {

class TextLimitValidator : public QValidator {
    Q_OBJECT

public:
    TextLimitValidator(QLineEdit* edit, int limit);

    int Limit() const { return m_limit; }
    void SetLimit(int limit) { m_limit = limit; }

    State validate(QString& input, int& position) const override;

    // Sets the field's text as the program's, beyond any limit.
    static void SetProgramText(QLineEdit* edit, const QString& text);
    // Sets or changes the field's limit.
    static void SetTextLimit(QLineEdit* edit, int limit);

private:
    int m_limit;
    QString m_text; // the field's text before the change being validated
    bool m_programText = false;
};

} // namespace tarvex
