#include "platform/ddx.h"

#include "platform/data_exchange.h"
#include "platform/ddx_conversions.h"
#include "platform/prompt_strings.h"
#include "platform/text_limit_validator.h"
#include "platform/win_app.h"

#include <QLineEdit>

namespace tarvex {

namespace {

[[noreturn]] void FailWith(CDataExchange* pDX, const std::string& message, unsigned promptId)
{
    AfxMessageBox(message, MB_ICONEXCLAMATION, promptId);
    pDX->Fail();
}

std::string TextOf(const QLineEdit* edit) { return edit->text().toStdString(); }

void SetText(QLineEdit* edit, const std::string& text)
{
    TextLimitValidator::SetProgramText(edit, QString::fromStdString(text));
}

} // namespace

void DDX_Text(CDataExchange* pDX, int id, std::string& value)
{
    QLineEdit* edit = pDX->PrepareEditCtrl(id);
    if (pDX->m_bSaveAndValidate)
        value = TextOf(edit);
    else
        SetText(edit, value);
}

void DDX_Text(CDataExchange* pDX, int id, int& value)
{
    QLineEdit* edit = pDX->PrepareEditCtrl(id);
    if (!pDX->m_bSaveAndValidate) {
        SetText(edit, FormatFieldInt(value));
        return;
    }
    if (!ParseFieldInt(TextOf(edit), value))
        FailWith(pDX, std::string(LoadPrompt(kPromptParseInt)), kPromptParseInt);
}

void DDX_Text(CDataExchange* pDX, int id, float& value)
{
    QLineEdit* edit = pDX->PrepareEditCtrl(id);
    if (!pDX->m_bSaveAndValidate) {
        SetText(edit, FormatFieldFloat(value, kFloatFieldDigits));
        return;
    }
    const std::string text = TextOf(edit);
    if (ParseFieldFloat(text, value))
        return;
    // What the field shows after a run whose result is not finite is taken
    // back as that value, not refused as a typing error.
    if (ParseFieldNonFinite(text, value)) {
        pDX->m_bNonFiniteText = true;
        return;
    }
    FailWith(pDX, std::string(LoadPrompt(kPromptParseReal)), kPromptParseReal);
}

void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int maxChars)
{
    QLineEdit* edit = pDX->LastEdit();
    // Characters as the field counts them.
    if (pDX->m_bSaveAndValidate && QString::fromStdString(value).size() > maxChars)
        FailWith(pDX, FormatPrompt(LoadPrompt(kPromptParseStringSize), {FormatFieldInt(maxChars)}), kPromptParseStringSize);
    if (edit)
        TextLimitValidator::SetTextLimit(edit, maxChars);
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minValue, int maxValue)
{
    if (pDX->m_bSaveAndValidate && (value < minValue || value > maxValue))
        FailWith(pDX, FormatPrompt(LoadPrompt(kPromptParseIntRange), {FormatFieldInt(minValue), FormatFieldInt(maxValue)}),
                 kPromptParseIntRange);
}

void DDV_MinMaxFloat(CDataExchange* pDX, float value, float minValue, float maxValue)
{
    if (pDX->m_bSaveAndValidate && !pDX->m_bNonFiniteText && (value < minValue || value > maxValue))
        FailWith(pDX,
                 FormatPrompt(LoadPrompt(kPromptParseRealRange),
                              {FormatFieldFloat(minValue, kFloatFieldDigits), FormatFieldFloat(maxValue, kFloatFieldDigits)}),
                 kPromptParseRealRange);
}

} // namespace tarvex
