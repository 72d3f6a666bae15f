#include "platform/text_limit_validator.h"

#include <QLineEdit>

#include <algorithm>

namespace tarvex {

TextLimitValidator::TextLimitValidator(QLineEdit* edit, int limit)
    : QValidator(edit), m_limit(limit), m_text(edit->text())
{
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_text = text; });
}

QValidator::State TextLimitValidator::validate(QString& input, int& position) const
{
    if (m_programText || input.size() <= m_limit || input.size() <= m_text.size())
        return Acceptable;
    // The user added characters past the limit (or past a longer text the
    // program set). The insertion ends at the cursor: keep what fits of it.
    const qsizetype excess = input.size() - std::max<qsizetype>(m_limit, m_text.size());
    if (excess > position)
        return Invalid;
    QString kept = input;
    kept.remove(position - excess, excess);
    if (kept == m_text)
        return Invalid; // nothing fits: the change is undone, keeping the undo history
    input = kept;
    position -= static_cast<int>(excess);
    return Acceptable;
}

void TextLimitValidator::SetProgramText(QLineEdit* edit, const QString& text)
{
    auto* limit = qobject_cast<TextLimitValidator*>(const_cast<QValidator*>(edit->validator()));
    if (limit)
        limit->m_programText = true;
    edit->setText(text);
    if (limit)
        limit->m_programText = false;
}

void TextLimitValidator::SetTextLimit(QLineEdit* edit, int limit)
{
    if (auto* existing = qobject_cast<TextLimitValidator*>(const_cast<QValidator*>(edit->validator()))) {
        existing->SetLimit(limit);
        return;
    }
    edit->setValidator(new TextLimitValidator(edit, limit));
}

} // namespace tarvex
